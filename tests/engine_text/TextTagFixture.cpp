/*
 * Implements the text-tag fixture. SetUp writes the box font at sizes 24 and 12 into the game
 * folder and installs the test mouse as layer input. Start boots an engine over a script that
 * begins with kHeader. Pixel, Capture and AnyInk redraw the engine and then read the shared screen
 * surface as 0xRRGGBB. The page-record helpers read the save data's page tags of one layer.
 * StrayTweens walks a message layer's lines, blocks and characters, and AddImageLayer hangs a
 * filled surface in the stage's root layer. Start or Restart must run before any helper that
 * touches m_engine.
 */
#include "tests/engine_text/TextTagFixture.h"

#include <set>
#include <sstream>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/BoxFont.h"

namespace vordane::texttest {

void TextTagTest::SetUp()
{
    EngineTest::SetUp();
    // The caches are emptied before the fonts are written, so a font cached by an earlier test
    // under the same name is not reused.
    CFontRenderer::ClearCaches();
    ILayerInput::SetInstance(&m_mouse);
    Write("box_24.rft", test::BoxFont(24));
    Write("box_12.rft", test::BoxFont(12));
}

void TextTagTest::TearDown()
{
    EngineTest::TearDown();
    // The input instance is unset so that nothing reads this fixture's mouse after the fixture is
    // gone.
    ILayerInput::SetInstance(nullptr);
    CFontRenderer::ClearCaches();
}

void TextTagTest::Start(const std::string& script, bool firstFrame)
{
    // kHeader goes first, so every script starts on the box font with no ruby row.
    Write("main.iet", std::string(kHeader) + script);
    MakeEngine(true);
    // Boot is expected to return false here. A failed assertion in this void helper only ends
    // Start, not the calling test.
    ASSERT_FALSE(m_engine->Boot());
    // Passing false lets a test inspect the engine before any frame has run.
    if (firstFrame) {
        Frame();
    }
}

void TextTagTest::SkipFromHere()
{
    // operator[] creates the record set for main.iet if it is absent.
    std::set<int32_t>& read = m_engine->GetAlreadyRead()["main.iet"];
    for (int32_t index = 0; index < 100; ++index) {
        read.insert(index);
    }
    m_engine->SetCommandSkip(true, true);
}

void TextTagTest::Click()
{
    // The status is written directly, so m_mouse is never used to make the click.
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame();
}

uint32_t TextTagTest::Pixel(int32_t x, int32_t y)
{
    m_engine->Draw();
    // The surface holds 4 bytes per pixel in blue, green, red order, and the fourth byte is
    // ignored. For example, bytes 00 00 FE read as 0xFE0000, which is kRedInk.
    const uint8_t* p = m_screen->GetLine(y) + 4 * x;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

std::vector<uint32_t> TextTagTest::Capture()
{
    m_engine->Draw();
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < m_screen->GetHeight(); ++y) {
        const uint8_t* row = m_screen->GetLine(y);
        for (int32_t x = 0; x < m_screen->GetWidth(); ++x) {
            // The pixels are stored row-major, so pixel (x, y) is at index y * width + x, and
            // SameScreen relies on that layout.
            pixels.push_back(uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]);
        }
    }
    return pixels;
}

::testing::AssertionResult TextTagTest::SameScreen(const std::vector<uint32_t>& expected,
                                                   const std::vector<uint32_t>& actual) const
{
    // The width turns an index back into a point: with a width of 640, index 645 is (5, 1).
    const std::size_t width = static_cast<std::size_t>(m_screen->GetWidth());
    int32_t differing = 0;
    std::ostringstream first;
    // Only the common length is compared. Captures of different sizes still fail at the check
    // below, even when no pixel differs.
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        if (expected[i] != actual[i]) {
            // The post-increment records a message only for the first mismatch, while the count
            // keeps rising.
            if (differing++ == 0) {
                first << "first at (" << i % width << ", " << i / width << "): " << std::hex << actual[i]
                      << " instead of " << expected[i];
            }
        }
    }
    if (differing == 0 && expected.size() == actual.size()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differing << " pixels differ, " << first.str();
}

bool TextTagTest::Restart(const std::string& slot)
{
    // The old engine is destroyed before the new one is made, so the load starts from a fresh
    // engine over the same screen and files.
    m_engine.reset();
    MakeEngine(true);
    // EXPECT is used rather than ASSERT because this helper returns a bool.
    EXPECT_FALSE(m_engine->Boot());
    // The log is cleared after booting, so it holds only what the load writes.
    m_log.clear();
    return m_engine->GetSaveData()->Load(slot);
}

bool TextTagTest::AnyInk(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    m_engine->Draw();
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* row = m_screen->GetLine(y);
        for (int32_t x = x0; x < x1; ++x) {
            // Any non-zero blue, green or red byte counts as ink, and alpha is ignored. The bounds
            // are half-open and not clipped, so the caller must stay inside the screen.
            if ((row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> TextTagTest::PageTagNames(const std::string& layer) const
{
    std::vector<std::string> names;
    for (const CScriptBlock& block : m_engine->GetSaveData()->GetPageTags()[layer]) {
        names.push_back(block.GetTagName());
    }
    return names;
}

std::string TextTagTest::PageTagData(const std::string& layer, std::size_t index, const char* param) const
{
    const std::vector<CScriptBlock>& tags = m_engine->GetSaveData()->GetPageTags()[layer];
    // "(none)" marks a missing record and "(absent)" marks a present record that lacks the
    // parameter.
    if (index >= tags.size()) {
        return "(none)";
    }
    const auto found = tags[index].GetParams().find(param);
    return found != tags[index].GetParams().end() ? found->second : "(absent)";
}

CLinkableTextLayer& TextTagTest::MessageLayer()
{
    return *Stage().m_currentMessageLayer;
}

std::size_t TextTagTest::StrayTweens()
{
    const CLinkableTextLayer& layer = MessageLayer();
    std::set<int32_t> held;
    const auto hold = [&held](const CTextLayer::CTweenTarget& target) {
        held.insert(target.GetHeldTweens().begin(), target.GetHeldTweens().end());
    };
    // Lines that are fading out are walked too, because their characters can still hold tweens.
    for (const auto* lines : {&layer.GetLines(), &layer.GetFadingLines()}) {
        for (const auto& line : *lines) {
            for (const auto& block : line->GetBlocks()) {
                hold(*block);
                for (const auto* row : {&block->GetBodyChars(), &block->GetRubyChars()}) {
                    for (const auto& c : *row) {
                        hold(*c);
                    }
                }
            }
        }
    }
    std::size_t stray = 0;
    // An id counts as stray only while the registry reports it active and no block or character
    // holds it, so finished tweens never count.
    for (const auto* ids : {&layer.GetInTweens(), &layer.GetOutTweens()}) {
        for (const int32_t id : *ids) {
            stray += IsTweenActive(id) && held.count(id) == 0 ? 1 : 0;
        }
    }
    return stray;
}

std::shared_ptr<CLayerSet> TextTagTest::AddImageLayer(const std::string& name, int32_t x, int32_t y, int32_t width,
                                                       int32_t height, uint32_t rgb)
{
    CStage& stage = Stage();
    auto image = std::make_shared<CSurface>();
    image->Init(width, height, ISurface::PIXEL_BITS_32, 0);
    // The fill forces alpha to 0xFF, so rgb 0x00FF00 becomes 0xFF00FF00 and the layer is opaque.
    image->Fill(0xFF000000u | rgb);
    std::shared_ptr<ILayer> layer = stage.m_layerFactory->Create();
    layer->SetImage(image);
    auto node = std::make_shared<CVordaneLayer>(stage.m_surfaceCache, layer);
    node->SetX(x);
    node->SetY(y);
    stage.m_rootLayer->SetChild(name, node);
    // Flip shows the new child without waiting for a frame.
    stage.m_rootLayer->Flip();
    return node;
}

} // namespace vordane::texttest
