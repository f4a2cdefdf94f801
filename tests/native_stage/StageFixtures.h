#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"

namespace vordane::stagetest {

// Opaque colours as 0xAARRGGBB.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A software screen of a chosen size: the frame is the renderer itself, as with the window's
// software renderer, but no window is needed and the size can change. It counts its calls.
class FrameRenderer : public CSurface, public IGraphicsRenderer {
public:
    FrameRenderer(int32_t width, int32_t height, bool failsToStart = false);

    using CSurface::Init;
    bool Init(platform::HWND window) override;
    void RenderStart() override;
    void RenderEnd() override;
    void Clear() override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    ISurface* GetRenderTarget() override;
    void SetRenderTarget(ISurface* surface) override;
    void Capture(std::shared_ptr<ISurface> surface) override;

    // Makes the frame again at a new size (0 x 0 for a minimised window).
    void Resize(int32_t width, int32_t height);
    // The pixel (x, y) of the frame as 0xRRGGBB.
    uint32_t Rgb(int32_t x, int32_t y);

    int32_t starts = 0;
    int32_t clears = 0;
    int32_t presents = 0;

private:
    int32_t m_requestedWidth;
    int32_t m_requestedHeight;
    bool m_failsToStart;
    ISurface* m_target;
};

// Memory surfaces that can refuse some pixel formats, like a device without 8-bit textures.
class RefusingSurfaceFactory : public ISurfaceFactory {
public:
    RefusingSurfaceFactory(bool refuse8, bool refuse32) : m_refuse8(refuse8), m_refuse32(refuse32) {}
    std::shared_ptr<ISurface> Create() override;

private:
    bool m_refuse8;
    bool m_refuse32;
};

CStage::SRendererEntry MakeEntry(const std::shared_ptr<FrameRenderer>& renderer, bool software,
                                 std::shared_ptr<ISurfaceFactory> surfaceFactory = nullptr);
// The entry of a renderer that follows window size changes, like the hardware one.
CStage::SRendererEntry MakeResizingEntry(const std::shared_ptr<FrameRenderer>& renderer,
                                         int32_t* newWidth, int32_t* newHeight);

// A memory surface of one colour.
std::shared_ptr<CSurface> SolidSurface(int32_t width, int32_t height, uint32_t argb,
                                       ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32);
// A surface of one colour made by a renderer's factory (a texture for the hardware renderer).
std::shared_ptr<ISurface> SolidSurface(ISurfaceFactory& factory, int32_t width, int32_t height,
                                       uint32_t argb, ISurface::PIXEL_BITS bits);
// An image layer node of the stage showing a surface at (x, y).
std::shared_ptr<CVordaneLayer> ImageNode(CStage& stage, std::shared_ptr<ISurface> image,
                                         int32_t x = 0, int32_t y = 0);
uint32_t PixelRgb(ISurface& surface, int32_t x, int32_t y);
// Colours compared channel by channel within a tolerance: scaled copies of one colour may
// come out a few steps off, while a wrong colour is far off.
testing::AssertionResult NearRgb(uint32_t expected, uint32_t actual, int tolerance = 4);

// Resets every setting the stage reads; each test states the ones it needs.
void ResetStageSettings(int32_t width, int32_t height, bool sideCut = false);

// Installs the debug output for the lifetime of the object and counts what reaches it.
class DebugOutputCounter {
public:
    DebugOutputCounter();
    ~DebugOutputCounter();
    std::string text;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Writes the surface as a PNG file and returns its path.
    std::string WritePng(const std::string& name, ISurface& surface) const;

private:
    std::string m_path;
};

// Headless SDL: the offscreen video driver and SDL's software renderer, so that what a window
// shows can be read back.
void UseHeadlessVideo();

} // namespace vordane::stagetest
