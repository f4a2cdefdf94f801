#pragma once

// An engine over a software stage that shows nothing, for the benchmarks of what the engine does
// rather than what it draws; with draws, its layers draw into the renderer's own pixels, as they
// do into the window's with the software renderer.
#include <cstdint>
#include <memory>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane::bench {

inline std::unique_ptr<CVordane> MakeSoftwareEngine(int32_t width, int32_t height, bool draws = false)
{
    auto renderer = std::make_shared<CNullRenderer>();
    renderer->CSurface::Init(width, height, ISurface::PIXEL_BITS_32, 0);
    if (draws) {
        renderer->SetRenderTarget(renderer.get());
    }
    CStage::SRendererEntry entry;
    entry.renderer = renderer;
    entry.layerFactory = std::make_shared<CLayerFactory>(renderer);
    entry.surfaceFactory = std::make_shared<CSurfaceFactory>();
    entry.software = true;
    return std::make_unique<CVordane>(nullptr, std::make_shared<CStage>(nullptr, CStage::RendererList{entry}));
}

} // namespace vordane::bench
