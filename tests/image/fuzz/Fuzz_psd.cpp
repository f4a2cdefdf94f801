/*
 * Runs the input through both PSD paths: a decode into a single surface, then a layer load that
 * fills a layer list, a width and a height, using a layer factory over a null renderer.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/image/CPsdLoader.h"
#include "tests/image/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    // Each call gets its own file object over this one copy of the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    CPsdLoader psd;
    psd.Decode(std::make_shared<CSurface>(), std::make_shared<test::CMemoryFile>(bytes));
    CPsdLoader::LayerList layers;
    int32_t width = 0;
    int32_t height = 0;
    psd.LoadLayers(layers, &width, &height, std::make_shared<test::CMemoryFile>(bytes),
                   std::make_shared<CLayerFactory>(std::make_shared<CNullRenderer>()),
                   std::make_shared<CSurfaceFactory>());
    return 0;
}
