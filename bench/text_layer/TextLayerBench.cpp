#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/font/CSystemFont.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/text_layer/CTextLayer.h"

namespace vordane {
namespace {

// 400 Shift_JIS characters as a page of a novel has them: kana, a few hundred distinct kanji
// and punctuation, most characters occurring more than once.
std::string JapanesePage()
{
    std::string page;
    uint32_t kanji = 0;
    for (int32_t i = 0; i < 400; ++i) {
        uint32_t code;
        if (i % 23 == 22) {
            code = 0x8142;  // 。
        } else if (i % 11 == 10) {
            code = 0x8141;  // 、
        } else if (i % 3 == 0) {
            code = 0x829F + uint32_t(i * 7) % 83;  // hiragana
        } else {
            // Kanji from the first levels of the table, skipping the unused trail byte 0x7F.
            uint32_t trail = 0x40 + kanji % 188;
            if (trail >= 0x7F)
                ++trail;
            code = (0x88 + kanji / 188) << 8 | trail;
            kanji = (kanji + 5) % 600;
        }
        page += char(code >> 8);
        page += char(code & 0xFF);
    }
    return page;
}

class PageFixture {
public:
    PageFixture()
        : renderer(std::make_shared<CNullRenderer>()),
          target(std::make_shared<CSurface>()),
          layerFactory(std::make_shared<CLayerFactory>(renderer)),
          fontRenderer(std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{std::make_shared<CSystemFont>()},
                                                       std::make_shared<CSurfaceFactory>())),
          text(JapanesePage())
    {
        target->Init(1280, 720, ISurface::PIXEL_BITS_32, 0);
        renderer->SetRenderTarget(target.get());
    }

    // Prints the page into a new layer and draws one frame of it.
    int32_t LayOutAndRender()
    {
        target->Clear();
        CTextLayer layer(fontRenderer, layerFactory);
        CTextLayer::CProperty& p = layer.GetProperty();
        p.left = 40;
        p.top = 40;
        p.width = 1200;
        p.height = 640;
        p.style = CTextLayer::CProperty::STYLE_SHADOW | CTextLayer::CProperty::STYLE_OUTLINE;
        p.outlinecolor = 0x202040;
        p.shadowcolor = 0x000000;
        const int32_t printed = layer.Print(text.c_str());
        layer.Update(CMatrix2D(), 255.0f);
        layer.Draw(CMatrix2D(), 255.0f);
        return printed;
    }

    std::shared_ptr<CNullRenderer> renderer;
    std::shared_ptr<CSurface> target;
    std::shared_ptr<CLayerFactory> layerFactory;
    std::shared_ptr<CFontRenderer> fontRenderer;
    std::string text;
};

// Every glyph rasterised and composed into fresh atlas pages.
void BM_FullPageColdGlyphCache(benchmark::State& state)
{
    PageFixture page;
    for (auto _ : state) {
        state.PauseTiming();
        CFontRenderer::ClearCaches();
        state.ResumeTiming();
        const int32_t printed = page.LayOutAndRender();
        if (printed != 400)
            state.SkipWithError("the page did not take 400 characters");
        benchmark::DoNotOptimize(page.target->GetLine(0));
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_FullPageColdGlyphCache)->Unit(benchmark::kMillisecond);

// Every glyph already in the cache: layout, glyph layers and drawing only.
void BM_FullPageWarmGlyphCache(benchmark::State& state)
{
    PageFixture page;
    CFontRenderer::ClearCaches();
    page.LayOutAndRender();
    for (auto _ : state) {
        const int32_t printed = page.LayOutAndRender();
        if (printed != 400)
            state.SkipWithError("the page did not take 400 characters");
        benchmark::DoNotOptimize(page.target->GetLine(0));
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_FullPageWarmGlyphCache)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
