#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/native/stage/CStage.h"
#include "platform/clock/Clock.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

// Reaches engine state that only the player's keys and later tags change.
struct EngineTestAccess {
    static bool& SkipUnreadAllowed(CVordane& engine) { return engine.m_skipUnreadAllowed; }
    static int32_t& ScreenTween(CVordane& engine) { return engine.m_screenTween; }
};

namespace layertest {

// A software screen without a window: the frame is the renderer itself, and Capture copies it
// as the window's software renderer does.
class FrameRenderer : public CSurface, public IGraphicsRenderer {
public:
    FrameRenderer(int32_t width, int32_t height);

    using CSurface::Init;
    bool Init(platform::HWND window) override;
    void RenderStart() override {}
    void RenderEnd() override {}
    void Clear() override { CSurface::Clear(); }
    int32_t GetWidth() const override { return CSurface::GetWidth(); }
    int32_t GetHeight() const override { return CSurface::GetHeight(); }
    ISurface* GetRenderTarget() override { return m_target; }
    void SetRenderTarget(ISurface* surface) override { m_target = surface ? surface : this; }
    void Capture(std::shared_ptr<ISurface> surface) override;

    // The frame made again at another size, as after a window resize.
    void Resize(int32_t width, int32_t height);

private:
    int32_t m_width;
    int32_t m_height;
    ISurface* m_target;
};

// A memory surface of one colour (0xAARRGGBB; the grey byte for 8-bit surfaces).
std::shared_ptr<CSurface> Solid(int32_t width, int32_t height, uint32_t argb,
                                ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32);

// A game directory with a save directory in a fresh temporary folder, the settings of a
// 640 x 480 game, the virtual clock, and an engine over a stage that draws into a
// FrameRenderer. The engine logs at debug mode 1, level 3 into `m_log` (UTF-8 lines).
class LayerTagTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine over the stage, booted on main.iet (written empty unless it exists). A surface
    // factory replaces the memory one when given.
    void MakeEngine(std::shared_ptr<ISurfaceFactory> surfaceFactory = nullptr);
    // Writes main.iet, makes and boots the engine and runs one frame.
    void RunScript(const std::string& text);
    // Runs one tag at once, as a script block of line 0.
    void Tag(const std::string& name, const std::map<std::string, std::string>& params, bool replay = false);
    // One frame at the time now: the clock, the tween registry, the engine.
    void Frame(uint32_t now);
    // Draws the shown page into the frame.
    void Draw();

    void WritePng(const std::string& name, ISurface& surface);
    void WriteFile(const std::string& path, const std::string& bytes);
    bool Exists(const std::string& path) const;
    std::vector<std::string> LogLinesWith(const std::string& text) const;
    std::string LogText() const;

    CStage& Stage() { return *m_engine->GetStage(); }
    // The node at a dotted path of the edited page, or null.
    std::shared_ptr<CLayerSet> Node(const std::string& path);
    // The users the surface cache counts for the image of that name (0 when not in use).
    int32_t Users(const std::string& name);
    // The pixel of the frame as 0xRRGGBB.
    uint32_t FrameRgb(int32_t x, int32_t y);

    std::string m_directory;
    std::string m_saveDirectory;
    std::unique_ptr<platform::VirtualClock> m_clock;
    std::shared_ptr<FrameRenderer> m_renderer;
    std::unique_ptr<CVordane> m_engine;
    std::vector<std::string> m_log;
    uint32_t m_now = 1000;
};

} // namespace layertest
} // namespace vordane
