#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/font/CFont.h"
#include "classes/common/font/CFontRenderer.h"
#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/ILayerInput.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"

namespace vordane::test {

// Shift_JIS characters used by the tests.
constexpr const char* kA = "\x82\xa0";          // あ
constexpr const char* kI = "\x82\xa2";          // い
constexpr const char* kComma = "\x81\x41";      // 、
constexpr const char* kOpen = "\x81\x75";       // 「
constexpr const char* kClose = "\x81\x76";      // 」
constexpr const char* kSpaceWide = "\x81\x40";  // full-width space

inline std::string Repeat(const std::string& text, int32_t count)
{
    std::string out;
    for (int32_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// A font whose glyphs are solid boxes: a double-byte code is size pixels wide, a single byte half
// of that, every cell size pixels high. It has no glyph for '~', so tests can print a character
// without an image.
class CBoxFont : public CFont {
public:
    static constexpr uint16_t MISSING = '~';

    bool Open(const std::string& face, int32_t, uint8_t size, bool, bool) override
    {
        ++opens;
        if (face == "missing")
            return true;
        m_size = size;
        return false;
    }

    bool GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight, int32_t& left,
                  int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel, int32_t& pitch) override
    {
        if (code == MISSING || m_size == 0)
            return true;
        advance = code > 0xFF ? m_size : m_size / 2;
        cellHeight = m_size;
        left = 0;
        top = 0;
        width = advance;
        rows = m_size;
        bytesPerPixel = 1;
        pitch = width;
        m_pixels.assign(size_t(width) * size_t(rows), 0xFF);
        pixels = m_pixels.data();
        return false;
    }

    int32_t opens = 0;

private:
    std::vector<uint8_t> m_pixels;
};

// Mouse and left button as a test wants them.
class CTestInput : public ILayerInput {
public:
    bool IsDecide(int key) override { return key == 1 && pressed; }
    bool IsDownEdge(int key) override { return key == 1 && pressed; }
    bool IsDown(int key) override { return key == 1 && pressed; }
    CPoint GetMousePoint() override { return mouse; }
    CPoint GetClientMousePoint() override { return mouse; }

    CPoint mouse{-1000, -1000};
    bool pressed = false;
};

// Text layers on the software path: glyph layers draw into a memory target through a null
// renderer, tweens run on the virtual clock, the mouse is the test's.
class TextLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearTweenRegistry();
        CFontRenderer::ClearCaches();
        ILayerInput::SetInstance(&input);
        renderer = std::make_shared<CNullRenderer>();
        target = std::make_shared<CSurface>();
        target->Init(320, 240, ISurface::PIXEL_BITS_32, 0);
        target->Clear();
        renderer->SetRenderTarget(target.get());
        layerFactory = std::make_shared<CLayerFactory>(renderer);
        surfaceFactory = std::make_shared<CSurfaceFactory>();
        font = std::make_shared<CBoxFont>();
        fontRenderer = MakeFontRenderer();
    }

    void TearDown() override
    {
        ClearTweenRegistry();
        ILayerInput::SetInstance(nullptr);
    }

    std::shared_ptr<CFontRenderer> MakeFontRenderer()
    {
        return std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{font}, surfaceFactory);
    }

    // A layer 96 pixels wide (four double-byte characters of the box font) without ruby rows, so
    // that a block is 24 x 24.
    std::unique_ptr<CTextLayer> MakeLayer(int32_t width = 96, int32_t height = 480)
    {
        auto layer = std::make_unique<CTextLayer>(fontRenderer, layerFactory);
        Narrow(*layer, width, height);
        return layer;
    }

    std::unique_ptr<CLinkableTextLayer> MakeLinkable(int32_t width = 96, int32_t height = 480)
    {
        auto layer = std::make_unique<CLinkableTextLayer>(fontRenderer, layerFactory, surfaceFactory);
        Narrow(*layer, width, height);
        return layer;
    }

    static void Narrow(CTextLayer& layer, int32_t width, int32_t height)
    {
        CTextLayer::CProperty& p = layer.GetProperty();
        p.width = width;
        p.height = height;
        p.rubysize = 0;
    }

    // One frame: the registry advances the tweens, then the layer's update and draw passes.
    void Frame(IDisplayObject& layer)
    {
        UpdateTweens(clock.Now());
        layer.Update(CMatrix2D(), 255.0f);
        layer.Draw(CMatrix2D(), 255.0f);
    }

    // What each line holds: the widths of its blocks, an indent block as its negative width.
    static std::vector<std::vector<int32_t>> LineWidths(const CTextLayer& layer)
    {
        std::vector<std::vector<int32_t>> lines;
        for (const auto& line : layer.GetLines()) {
            std::vector<int32_t> widths;
            for (const auto& block : line->GetBlocks())
                widths.push_back(block->IsIndent() ? -block->GetWidth() : block->GetWidth());
            lines.push_back(widths);
        }
        return lines;
    }

    // Sequence numbers of every body character, line by line, so a test sees what went where.
    static std::vector<std::vector<int32_t>> LineSequences(const CTextLayer& layer)
    {
        std::vector<std::vector<int32_t>> lines;
        for (const auto& line : layer.GetLines()) {
            std::vector<int32_t> seq;
            for (const auto& block : line->GetBlocks())
                for (const auto& c : block->GetBodyChars())
                    seq.push_back(c->GetSequence());
            lines.push_back(seq);
        }
        return lines;
    }

    static std::vector<const CTextLayer::COneChar*> BodyChars(const CTextLayer& layer)
    {
        std::vector<const CTextLayer::COneChar*> chars;
        for (const auto& line : layer.GetLines())
            for (const auto& block : line->GetBlocks())
                for (const auto& c : block->GetBodyChars())
                    chars.push_back(c.get());
        return chars;
    }

    platform::VirtualClock clock{5000};
    CTestInput input;
    std::shared_ptr<CNullRenderer> renderer;
    std::shared_ptr<CSurface> target;
    std::shared_ptr<CLayerFactory> layerFactory;
    std::shared_ptr<CSurfaceFactory> surfaceFactory;
    std::shared_ptr<CBoxFont> font;
    std::shared_ptr<CFontRenderer> fontRenderer;
};

} // namespace vordane::test
