#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Surfaces.h"

namespace vordane {
namespace layertest {

using test::FrameRenderer;
using test::SolidSurface;

// The engine over a software stage drawing into m_screen, with a surface cache of 16 MB.
class LayerTagTest : public test::EngineTest {
protected:
    void SetUp() override;

    // The engine over the stage, booted on main.iet (written empty unless it exists). A surface
    // factory replaces the memory one when given.
    void StartEngine(std::shared_ptr<ISurfaceFactory> surfaceFactory = nullptr);
    // Writes main.iet, starts the engine and runs one frame.
    void RunScript(const std::string& text);
    // Draws the shown page into the frame.
    void Draw() { m_engine->Draw(); }

    // The node at a dotted path of the edited page, or null.
    std::shared_ptr<CLayerSet> Node(const std::string& path);
    // The users the surface cache counts for the image of that name (0 when not in use).
    int32_t Users(const std::string& name);
    // The pixel of the frame as 0xRRGGBB.
    uint32_t FrameRgb(int32_t x, int32_t y) { return m_screen->Rgb(x, y); }
};

} // namespace layertest
} // namespace vordane
