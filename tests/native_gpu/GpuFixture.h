#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/native/gpu/CGpuLayerFactory.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "classes/native/gpu/CGpuSurfaceFactory.h"
#include "platform/window/WindowTypes.h"

namespace vordane::test {

// What a scene is drawn with: the renderer's factories and the renderer itself.
struct Kit {
    ILayerFactory& layers;
    ISurfaceFactory& surfaces;
    IGraphicsRenderer& renderer;
    int32_t width;   // of the screen
    int32_t height;
};
// Draws one frame's layers (between the frame's start and end, which the caller does).
using Scene = std::function<void(Kit&)>;
using PixelFunction = std::function<uint32_t(int32_t x, int32_t y)>;

// A surface of the kit's kind, written through Lock, GetLine and Unlock.
std::shared_ptr<ISurface> MakeImage(ISurfaceFactory& factory, int32_t width, int32_t height,
                                    ISurface::PIXEL_BITS bits, const PixelFunction& pixel);
std::shared_ptr<ISurface> MakeSolid(ISurfaceFactory& factory, int32_t width, int32_t height,
                                    ISurface::PIXEL_BITS bits, uint32_t value);
std::shared_ptr<ILayer> MakeLayer(Kit& kit, std::shared_ptr<ISurface> image);

// The scene drawn by the software layers into a memory target of width x height.
std::shared_ptr<CSurface> DrawSoftware(const Scene& scene, int32_t width, int32_t height);

// Compares the colour bytes (blue, green, red) of every pixel. With neighbourhood, a pixel also
// passes when each byte lies within the range its 3 x 3 neighbourhood spans in expected (edges
// of resampled images sit half a pixel apart on the two paths). Returns the first failing pixel
// as text, empty when all pass.
std::string Compare(ISurface& expected, ISurface& actual, int tolerance, bool neighbourhood);

uint32_t PixelAt(ISurface& surface, int32_t x, int32_t y);

// A hidden borderless window with a started GPU renderer and its factories.
class GpuTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A further window of the test's class with that client size.
    platform::HWND MakeWindow(int32_t width, int32_t height);
    // (Re)starts the renderer on a new window of that client size.
    void StartRenderer(int32_t width, int32_t height);
    // The back buffer as Capture reads it.
    std::shared_ptr<CSurface> Screen();
    // One frame of the scene on the GPU: start, draw, end (present); then the screen.
    std::shared_ptr<CSurface> DrawGpu(const Scene& scene);
    // The same scene on both paths, compared.
    void ExpectSameAsSoftware(const Scene& scene, int tolerance, bool neighbourhood);

    platform::HWND window = nullptr;
    std::vector<platform::HWND> windows;
    std::shared_ptr<CGpuRenderer> renderer;
    std::shared_ptr<CGpuSurfaceFactory> surfaces;
    std::shared_ptr<CGpuLayerFactory> layers;
};

} // namespace vordane::test
