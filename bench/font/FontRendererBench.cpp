/*
 * Benchmarks turning a page of 400 character codes into glyphs through CFontRenderer, with a
 * FreeType font read from a file and with the system font, each cold and warm. RenderPage builds a
 * renderer, opens the face with shadow and outline, converts the passage to codes with PageCodes,
 * and renders every code once before timing. Clearing the glyph caches is a static call, so each
 * run clears them at its start and its end, which keeps one benchmark's glyphs from warming the
 * next.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CFontRenderer.h"
#include "classes/common/font/CFreeTypeFont.h"
#include "classes/common/font/CSystemFont.h"
#include "classes/common/graphics/CSurfaceFactory.h"

namespace {

using vordane::CFont;
using vordane::CFontRenderer;

const char kFontFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// A page of message text: one passage of 97 characters (68 different ones), repeated until the
// page holds 400 characters (about 47 columns by 8 lines of 27-pixel cells on a 1280 x 720 screen).
// Cold: every iteration starts with empty glyph caches; warm: every glyph is cached.
const char kPassage[] =
    "\xE5\xA4\x9C\xE6\x98\x8E\xE3\x81\x91\xE5\x89\x8D\xE3\x81\xAE\xE8\xA1\x97\xE3\x81\xAF\xE9\x9D\x99\xE3\x81"
    "\x8B\xE3\x81\xA0\xE3\x81\xA3\xE3\x81\x9F\xE3\x80\x82\xE5\x83\x95\xE3\x81\xAF\xE5\x8F\xA4\xE3\x81\x84\xE6"
    "\x9C\xAC\xE5\xB1\x8B\xE3\x81\xAE\xE8\xA7\x92\xE3\x82\x92\xE6\x9B\xB2\xE3\x81\x8C\xE3\x82\x8A\xE3\x80\x81"
    "\xE5\xB7\x9D\xE6\xB2\xBF\xE3\x81\x84\xE3\x81\xAE\xE9\x81\x93\xE3\x82\x92\xE6\xAD\xA9\xE3\x81\x84\xE3\x81"
    "\x9F\xE3\x80\x82\xE3\x80\x8C\xE5\xBF\x98\xE3\x82\x8C\xE7\x89\xA9\xE3\x81\xAF\xE3\x81\xAA\xE3\x81\x84\xEF"
    "\xBC\x9F\xE3\x80\x8D\xE3\x81\xA8\xE5\xBD\xBC\xE5\xA5\xB3\xE3\x81\x8C\xE8\x81\x9E\xE3\x81\x8F\xE3\x80\x82"
    "\xE9\xA2\xA8\xE3\x81\x8C\xE6\xA1\x9C\xE3\x81\xAE\xE8\x8A\xB1\xE3\x81\xB3\xE3\x82\x89\xE3\x82\x92\xE9\x81"
    "\x8B\xE3\x81\xB3\xE3\x80\x81\xE9\x90\x98\xE3\x81\x8C\xE5\x85\xAD\xE3\x81\xA4\xE9\xB3\xB4\xE3\x81\xA3\xE3"
    "\x81\x9F\xE3\x80\x82\xE7\xA7\x81\xE9\x81\x94\xE3\x81\xAF\xE9\xA7\x85\xE3\x81\xB8\xE6\x80\xA5\xE3\x81\x90"
    "\xE3\x80\x82\xE5\x88\x97\xE8\xBB\x8A\xE3\x81\xAF\xE4\xB8\x83\xE6\x99\x82\xE5\x8D\x81\xE4\xBA\x94\xE5\x88"
    "\x86\xE7\x99\xBA\xE3\x80\x81\xE5\x8C\x97\xE3\x81\xAE\xE6\xB5\xB7\xE3\x81\xB8\xE5\x90\x91\xE3\x81\x8B\xE3"
    "\x81\x86\xE3\x80\x82";

// Walks kPassage one UTF-8 character at a time. GetCharCode reads the code at p, then p steps past
// the lead byte and every continuation byte (those of the form 10xxxxxx, found by masking with
// 0xC0 and comparing with 0x80). The outer loop starts the passage again until 400 codes are held;
// at 97 characters a pass that is four whole passes (388) and the first 12 characters of a fifth.
std::vector<uint16_t> PageCodes(CFontRenderer& renderer)
{
    std::vector<uint16_t> codes;
    while (codes.size() < 400) {
        for (const char* p = kPassage; *p != '\0' && codes.size() < 400;) {
            codes.push_back(renderer.GetCharCode(p));
            ++p;
            while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
                ++p;
            }
        }
    }
    return codes;
}

// cold chooses whether each timed iteration starts from emptied caches; the clearing is paused out
// of the timing, so only the making of glyphs is measured.
void RenderPage(benchmark::State& state, const std::shared_ptr<CFont>& font, const std::string& face, bool cold)
{
    CFontRenderer::ClearCaches();
    CFontRenderer renderer({font}, std::make_shared<vordane::CSurfaceFactory>());
    renderer.SetCharset(2);
    // A true result from SetFont means the face did not open, so the benchmark is skipped rather
    // than timing nothing.
    if (renderer.SetFont(face, 128, 24, false, false, false, false)) {
        state.SkipWithError("the font does not open");
        return;
    }
    renderer.SetShadow(true);
    renderer.SetOutline(true);
    const std::vector<uint16_t> codes = PageCodes(renderer);
    // One untimed pass over the whole page, so warm iterations find every glyph already cached.
    for (uint16_t code : codes) {
        renderer.GetGlyph(code, 0xFFFFFF, 0x000000, 0x402020);
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            CFontRenderer::ClearCaches();
            state.ResumeTiming();
        }
        for (uint16_t code : codes) {
            benchmark::DoNotOptimize(renderer.GetGlyph(code, 0xFFFFFF, 0x000000, 0x402020));
        }
    }
    // Items are glyphs: each iteration renders all 400 codes, so 10 iterations report 4000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
    CFontRenderer::ClearCaches();
}

void BM_FreeTypePageCold(benchmark::State& state)
{
    RenderPage(state, std::make_shared<vordane::CFreeTypeFont>(std::make_shared<vordane::CFileFactory>()), kFontFile,
               true);
}

void BM_FreeTypePageWarm(benchmark::State& state)
{
    RenderPage(state, std::make_shared<vordane::CFreeTypeFont>(std::make_shared<vordane::CFileFactory>()), kFontFile,
               false);
}

// "ＭＳ ゴシック" in UTF-8: not installed, resolved to the installed Japanese gothic.
const char kDefaultFace[] = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

void BM_SystemFontPageCold(benchmark::State& state)
{
    auto font = std::make_shared<vordane::CSystemFont>();
    RenderPage(state, font, kDefaultFace, true);
}

void BM_SystemFontPageWarm(benchmark::State& state)
{
    auto font = std::make_shared<vordane::CSystemFont>();
    RenderPage(state, font, kDefaultFace, false);
}

} // namespace

BENCHMARK(BM_FreeTypePageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypePageWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemFontPageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemFontPageWarm)->Unit(benchmark::kMicrosecond);
