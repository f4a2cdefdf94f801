#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/image/IImageLoader.h"

namespace vordane {

// The encoder's output buffer, owned by the caller. data is a malloc'd block (or null) that the
// write callback may replace by a larger one; the caller frees the final block with free().
// With data null the encoder only counts the bytes into size.
struct SPngBuffer {
    uint8_t* data;
    int32_t capacity;
    int32_t size;
};

// PNG decoder of the image loaders and PNG encoder of screenshots, both through libpng with our
// own read and write callbacks. libpng's errors come back by longjmp into the frame that set
// them up; nothing of ours with a destructor lives across a libpng call.
class CPng : public IImageLoader {
public:
    typedef std::map<std::string, std::string> TextMap;

    CPng();
    ~CPng() override;

    void GetExtensions(std::vector<std::string>& extensions) override;
    // Grey: 8-bit surface; colour: B, G, R, A with A 255 when the image has no alpha (24-bit),
    // or from its alpha channel or palette transparency (32-bit). With an empty surface only the
    // header and the text chunks are read. True on failure.
    bool Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file) override;
    // Writes the surface as an 8-bit grey, RGB or RGBA PNG into the buffer, with one tEXt chunk
    // per entry of texts (null for none). level is zlib's, -1 for its default. True on failure.
    virtual bool EncodeWithText(std::shared_ptr<ISurface> surface, SPngBuffer* buffer,
                                int32_t level, const TextMap* texts);
    virtual bool Encode(std::shared_ptr<ISurface> surface, SPngBuffer* buffer, int32_t level);

    // The text chunks of the image decoded last.
    const TextMap& GetTexts() const;

private:
    TextMap m_texts;
};

} // namespace vordane
