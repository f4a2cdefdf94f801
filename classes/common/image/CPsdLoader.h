#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/image/IImageLoader.h"

namespace vordane {

// Photoshop decoder: the merged image of 8-bit RGB documents with three or four channels, raw
// or PackBits, with the white matte of partly transparent pixels taken back out. Every size the
// file states is checked against the bytes it holds before any pixel memory is taken.
class CPsdLoader : public IImageLoader {
public:
    typedef std::vector<std::pair<std::string, std::shared_ptr<ILayer>>> LayerList;

    CPsdLoader();
    ~CPsdLoader() override;

    void GetExtensions(std::vector<std::string>& extensions) override;
    // Three channels: a 24-bit surface with opaque fourth bytes; four: 32-bit. True on failure.
    bool Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file) override;
    // The document's layers, each an image layer at its place with its opacity and blend mode
    // ("scrn" screen, "mul " multiply, anything else normal) and a 32-bit image, named by the
    // record's name. A user-mask channel or an unknown compression empties the list and fails.
    virtual bool LoadLayers(LayerList& layers, int32_t* width, int32_t* height,
                            std::shared_ptr<CFile> file,
                            std::shared_ptr<ILayerFactory> layerFactory,
                            std::shared_ptr<ISurfaceFactory> surfaceFactory);

    // A big-endian value as read from the file, in host order.
    static uint16_t Swap16(uint16_t value);
    static uint32_t Swap32(uint32_t value);
};

} // namespace vordane
