#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/ILayerInput.h"
#include "projects/vordane/engine/CVordane.h"
#include "tests/support/EngineTest.h"

namespace vordane {

class CLayerSet;
class CLinkableTextLayer;
class CStage;

namespace texttest {

// Shift_JIS characters of the scripts.
#define SJIS_A "\x82\xa0"      // あ
#define SJIS_I "\x82\xa2"      // い
#define SJIS_U "\x82\xa4"      // う
#define SJIS_E "\x82\xa6"      // え
#define SJIS_O "\x82\xa8"      // お
#define SJIS_OPEN "\x81\x75"   // 「
#define SJIS_CLOSE "\x81\x76"  // 」
#define SJIS_KAN "\x8a\xbf"    // 漢
#define SJIS_RU "\x82\xe9"     // る
#define SJIS_BI "\x82\xd1"     // び

// Every script starts on the pre-rendered box font without a ruby row, so that a double-byte
// character is a 24 x 24 white square and a line is 24 pixels high.
constexpr const char* kHeader = "[fontdefault face=box rubyface=box rubysize=0]\n[fontinit]\n";

constexpr uint32_t kBlack = 0x000000;
// Full coverage of the colours 0xFFFFFF and 0xFF0000 as the software blend lands them on black.
constexpr uint32_t kInk = 0xFEFEFE;
constexpr uint32_t kRedInk = 0xFE0000;

// The mouse and the left button as a test sets them.
class TestMouse : public ILayerInput {
public:
    bool IsDecide(int key) override { return key == 1 && pressed; }
    bool IsDownEdge(int key) override { return key == 1 && pressed; }
    bool IsDown(int key) override { return key == 1 && pressed; }
    CPoint GetMousePoint() override { return mouse; }
    CPoint GetClientMousePoint() override { return mouse; }

    CPoint mouse{-1000, -1000};
    bool pressed = false;
};

// The engine fixture with the box font at sizes 24 and 12 in the game folder, the test
// mouse as the layers' input and the font caches emptied.
class TextTagTest : public test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes main.iet (kHeader + script), makes the engine over the stage and boots it; with
    // firstFrame, runs the first frame.
    void Start(const std::string& script, bool firstFrame = true);
    // Turns the command skip on, every block of main.iet counting as read so that it goes on.
    void SkipFromHere();
    // Leaves the current wait as a decided click does, and runs a frame.
    void Click();
    // Draws the frame and reads the screen pixel as 0xRRGGBB.
    uint32_t Pixel(int32_t x, int32_t y);
    // Draws the frame and reads the whole screen as 0xRRGGBB values, row by row.
    std::vector<uint32_t> Capture();
    // Whether two captures of the screen are the same; else how many pixels differ, and the first.
    ::testing::AssertionResult SameScreen(const std::vector<uint32_t>& expected,
                                          const std::vector<uint32_t>& actual) const;
    // The program quits and starts again over the same screen, then loads the slot; true when the
    // load failed.
    bool Restart(const std::string& slot);
    // Whether any pixel of the screen in [x0, x1) x [y0, y1) is not black.
    bool AnyInk(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Tag names of the page records of a message layer.
    std::vector<std::string> PageTagNames(const std::string& layer = std::string()) const;
    std::string PageTagData(const std::string& layer, std::size_t index, const char* param) const;
    CLinkableTextLayer& MessageLayer();
    // Character tweens of the current message layer still registered although no character or
    // block of its pages holds them: each writes into text that is gone.
    std::size_t StrayTweens();
    // An opaque image layer of the colour at (x, y) in the root layer tree, shown at once.
    std::shared_ptr<CLayerSet> AddImageLayer(const std::string& name, int32_t x, int32_t y, int32_t width,
                                             int32_t height, uint32_t rgb);

    TestMouse m_mouse;
};

} // namespace texttest
} // namespace vordane
