#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/image/IImageLoader.h"

namespace vordane {

// JPEG decoder of the image loaders and of movie frames. Colour images come out as four bytes
// per pixel B, G, R, x; a second, grey JPEG of the same size may supply the alpha channel.
// libjpeg's fatal errors come back by longjmp into the frame that set them up.
class CJpg : public IImageLoader {
public:
    CJpg();
    ~CJpg() override;
    CJpg(const CJpg&) = delete;
    CJpg& operator=(const CJpg&) = delete;

    void GetExtensions(std::vector<std::string>& extensions) override;
    // Reads the whole file and decodes it without a mask. True on failure.
    bool Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file) override;
    // Three components: a 24-bit surface, or 32-bit with the mask's grey values as alpha. One
    // component without a mask: 8-bit. The mask must be a one-component image of the same size.
    // A stream that ends before the image does fails too. True on failure.
    virtual bool DecodeMemory(std::shared_ptr<ISurface> surface, const uint8_t* data,
                              uint32_t size, const uint8_t* mask, uint32_t maskSize);

private:
    // The decoded mask, one byte per pixel; it only ever grows.
    uint8_t* m_maskBuffer;
    int32_t m_maskBufferCapacity;
};

} // namespace vordane
