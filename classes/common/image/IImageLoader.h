#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/graphics/ISurface.h"

namespace vordane {

// One image decoder. Decoders pick the surface format from the image: 8-bit for grey, 24-bit for
// colour without alpha, 32-bit for colour with alpha.
class IImageLoader {
public:
    virtual ~IImageLoader() = default;

    // Clears the list, then appends the extensions this decoder handles (no dot), in its order.
    virtual void GetExtensions(std::vector<std::string>& extensions) = 0;
    // Reads the image from the file's current position and re-initialises the surface with it.
    // True on failure; a decoder that fails after re-initialising the surface leaves it empty.
    virtual bool Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file) = 0;

protected:
    IImageLoader() = default;
};

} // namespace vordane
