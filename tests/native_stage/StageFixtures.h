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
#include "tests/support/FrameRenderer.h"
#include "tests/support/Surfaces.h"
#include "tests/support/TempDir.h"

namespace vordane::stagetest {

using test::FrameRenderer;
using test::MakeEntry;
using test::PixelRgb;
using test::PngBytes;
using test::SolidSurface;
using test::TempDir;

// Opaque colours as 0xAARRGGBB.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// Memory surfaces that can refuse some pixel formats, like a device without 8-bit textures.
class RefusingSurfaceFactory : public ISurfaceFactory {
public:
    RefusingSurfaceFactory(bool refuse8, bool refuse32) : m_refuse8(refuse8), m_refuse32(refuse32) {}
    std::shared_ptr<ISurface> Create() override;

private:
    bool m_refuse8;
    bool m_refuse32;
};

// The entry of a renderer that follows window size changes, like the hardware one.
CStage::SRendererEntry MakeResizingEntry(const std::shared_ptr<FrameRenderer>& renderer,
                                         int32_t* newWidth, int32_t* newHeight);

// An image layer node of the stage showing a surface at (x, y).
std::shared_ptr<CVordaneLayer> ImageNode(CStage& stage, std::shared_ptr<ISurface> image,
                                         int32_t x = 0, int32_t y = 0);
// Colours compared channel by channel within a tolerance: scaled copies of one colour may
// come out a few steps off, while a wrong colour is far off.
testing::AssertionResult NearRgb(uint32_t expected, uint32_t actual, int tolerance = 4);

// Resets every setting the stage reads; each test states the ones it needs.
void ResetStageSettings(int32_t width, int32_t height, bool sideCut = false);

// Installs the stage's debug output for the lifetime of the object and keeps what reaches it.
class DebugOutputCounter {
public:
    explicit DebugOutputCounter(CStage& stage);
    ~DebugOutputCounter();
    std::string text;

private:
    CStage& m_stage;
};

} // namespace vordane::stagetest
