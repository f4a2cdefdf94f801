/*
 * Decodes PNG files into surfaces and encodes surfaces into a growing memory buffer through
 * libpng, keeping the file's text chunks as key/value pairs in m_texts. Decode checks the
 * signature and that every chunk lies inside the file, then reads the header and texts, then the
 * pixels converted to the surface's grey or B, G, R, A byte rows. libpng reports errors by
 * png_longjmp to the setjmp in ReadPngHeader, ReadPngImage or WritePng. All they must clean up is
 * kept in a state struct in the caller's frame, whose flags and pointers tell Decode and
 * EncodeWithText what to undo. Results are true on failure.
 */
#include "classes/common/image/CPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace vordane {

namespace {

// deflate never packs more than 1032 bytes into one byte of output (a 258-byte match in two bits).
constexpr int64_t kMaxDeflateRatio = 1032;

// What a decode owns outside libpng. It lives in Decode's frame, so the functions that set
// libpng's jump point keep no state of their own that a longjmp could leave stale.
struct SPngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    CFile* file = nullptr;
    ISurface* surface = nullptr;
    // Table of pointers into the surface's lines; Decode frees it whether or not the read
    // finished.
    png_bytep* rows = nullptr;
    // Set once the surface is locked, so Decode unlocks it even after a longjmp.
    bool locked = false;
    // Set just before Init: from then on, a failure must leave the surface with no pixels.
    bool initialised = false;
    // Filled from IHDR by ReadPngHeader and used by ReadPngImage.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
};

// The write side's counterpart, owned by EncodeWithText, which frees rows and texts after the
// write.
struct SPngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ISurface* surface = nullptr;
    SPngBuffer* buffer = nullptr;
    png_bytep* rows = nullptr;
    png_textp texts = nullptr;
    int textCount = 0;
    // Handed to png_set_compression_level; -1 is zlib's default level.
    int level = -1;
    bool locked = false;
};

// libpng's default handlers print to stderr; the caller only wants a result.
void PNGCBAPI OnPngError(png_structp png, png_const_charp)
{
    // Never returns: control resumes at the setjmp of whichever reader or writer function is
    // running.
    png_longjmp(png, 1);
}

void PNGCBAPI OnPngWarning(png_structp, png_const_charp) {}

void PNGCBAPI PngReadFromFile(png_structp png, png_bytep data, png_size_t length)
{
    CFile* file = static_cast<CFile*>(png_get_io_ptr(png));
    // A short read is an error, not padding, so truncated data ends the decode through the jump
    // point.
    if (length > 0xFFFFFFFFu || file->Read(data, png_uint_32(length)) != length)
        png_error(png, "read past the end of the data");
}

void PNGCBAPI PngWriteToMemory(png_structp png, png_bytep bytes, png_size_t length)
{
    SPngBuffer* buffer = static_cast<SPngBuffer*>(png_get_io_ptr(png));
    const int64_t size = buffer->size;
    // The size must fit the buffer's int32_t fields; the sum is checked in 64 bits before anything
    // is stored.
    if (length > 0x7FFFFFFFu || size + int64_t(length) > 0x7FFFFFFF)
        png_error(png, "stream too large");
    // Without data, only the size advances, so a null buffer measures the encoded length.
    if (buffer->data) {
        // A zero capacity would never double.
        int64_t capacity = buffer->capacity > 0 ? buffer->capacity : 1;
        // Example: capacity 4096, size 4000, length 200: 96 bytes free is too few, so capacity
        // doubles to 8192.
        while (capacity - size < int64_t(length))
            capacity *= 2;
        if (capacity > 0x7FFFFFFF)
            png_error(png, "stream too large");
        // A new block is taken only when the capacity grew; the old bytes are copied over and the
        // old block freed.
        if (capacity != buffer->capacity) {
            uint8_t* grown = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
            if (!grown)
                png_error(png, "out of memory");
            if (size > 0)
                std::memcpy(grown, buffer->data, size_t(size));
            std::free(buffer->data);
            buffer->data = grown;
            buffer->capacity = int32_t(capacity);
        }
        if (length > 0)
            std::memcpy(buffer->data + size, bytes, length);
    }
    buffer->size = int32_t(size + int64_t(length));
}

// libpng would otherwise fflush the I/O pointer, which is our buffer and not a FILE.
void PNGCBAPI PngFlushNothing(png_structp) {}

int Channels(int colorType)
{
    // Samples per pixel as stored in the file, before any transform; a palette pixel is one index.
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Every chunk up to IEND must lie inside the file: libpng allocates what a chunk states before
// reading it, so one damaged length could otherwise ask for gigabytes. A file whose size is
// unknown is left to libpng's own checks.
bool ChunksExceedFile(CFile& file)
{
    const int32_t size = file.GetSize();
    if (size < 0)
        return false;
    // The first chunk starts after the 8-byte signature.
    int64_t at = 8;
    for (;;) {
        uint8_t head[8];
        // Running off the end of the file before IEND counts as exceeding it.
        if (at > size || file.Seek(int32_t(at), 0) != 0 || file.Read(head, 8) != 8)
            return true;
        const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 |
                                uint32_t(head[2]) << 8 | uint32_t(head[3]);
        // A chunk is 4 length bytes, 4 type bytes, its data and a 4-byte CRC, hence the 12.
        const int64_t end = at + 12 + int64_t(length);
        if (end > size)
            return true;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return false;
        at = end;
    }
}

// Frames below call setjmp: they hold plain data only, and return at once after a longjmp.

bool ReadPngHeader(SPngReadState* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return true;
    // Decode has rewound the file to 0, so libpng reads and checks the signature itself.
    png_set_read_fn(s->png, s->file, PngReadFromFile);
    png_read_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colorType,
                 &s->interlace, nullptr, nullptr);
    return false;
}

bool ReadPngImage(SPngReadState* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return true;
    png_structp png = s->png;
    const int depth = s->bitDepth;
    const bool wideOrByte = depth == 8 || depth == 16;
    ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32;
    switch (s->colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (depth != 1 && depth != 2 && depth != 4 && !wideOrByte)
            return true;
        // Grey below 8 bits is widened to one byte per pixel, matching the 8-bit surface.
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        bits = ISurface::PIXEL_BITS_8;
        break;
    case PNG_COLOR_TYPE_RGB:
        if (!wideOrByte)
            return true;
        // An opaque fourth byte makes each 24-bit row 4 bytes per pixel, as the rowbytes check
        // below requires.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        bits = ISurface::PIXEL_BITS_24;
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        png_set_palette_to_rgb(png);
        png_bytep alphas = nullptr;
        int count = 0;
        // A tRNS chunk with at least one entry becomes a real alpha channel; otherwise the pixels
        // are opaque and 24-bit.
        if (png_get_valid(png, s->info, PNG_INFO_tRNS) &&
            png_get_tRNS(png, s->info, &alphas, &count, nullptr) && count > 0) {
            png_set_tRNS_to_alpha(png);
            bits = ISurface::PIXEL_BITS_32;
        } else {
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            bits = ISurface::PIXEL_BITS_24;
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey with alpha becomes G, G, G, A, four bytes per pixel.
        png_set_gray_to_rgb(png);
        bits = ISurface::PIXEL_BITS_32;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (!wideOrByte)
            return true;
        bits = ISurface::PIXEL_BITS_32;
        break;
    default:
        return true;
    }
    if (depth == 16)
        png_set_strip_16(png);
    // With the filler or alpha, each row comes out as B, G, R, A or B, G, R, x.
    png_set_bgr(png);
    // Lets png_read_image run every Adam7 pass itself, so interlaced files fill the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, s->info);

    // The rows we hand out hold exactly this much; anything else would be written past them.
    const size_t pixelBytes = bits == ISurface::PIXEL_BITS_8 ? 1 : 4;
    // Example: width 100 RGB gives 400 row bytes after the filler, and 16-bit grey gives 100 after
    // stripping.
    if (png_get_rowbytes(png, s->info) != size_t(s->width) * pixelBytes)
        return true;

    // The compressed data cannot be shorter than this; a header claiming more is refused before
    // the pixels are allocated.
    const int32_t fileSize = s->file->GetSize();
    // Example: 1000 by 1000 RGBA at depth 8 is 4,000,000 raw bytes, so a file of 3,875 bytes or
    // fewer is refused (3,875 × 1,032 is 3,999,000).
    const int64_t rawBytes =
        int64_t(s->width) * int64_t(s->height) * Channels(s->colorType) * depth / 8;
    if (fileSize >= 0 && int64_t(fileSize) * kMaxDeflateRatio < rawBytes)
        return true;

    // Marked before Init, so a failed Init also resets the surface.
    s->initialised = true;
    if (s->surface->Init(int32_t(s->width), int32_t(s->height), bits, 0))
        return true;
    s->surface->Lock();
    s->locked = true;
    s->rows = static_cast<png_bytep*>(std::malloc(size_t(s->height) * sizeof(png_bytep)));
    if (!s->rows)
        return true;
    for (png_uint_32 y = 0; y < s->height; ++y) {
        s->rows[y] = s->surface->GetLine(int32_t(y));
        if (!s->rows[y])
            return true;
    }
    // libpng writes straight into the surface's lines; an error here jumps back with locked and
    // initialised set.
    png_read_image(png, s->rows);
    png_read_end(png, nullptr);
    return false;
}

bool WritePng(SPngWriteState* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return true;
    png_structp png = s->png;
    ISurface* surface = s->surface;
    png_set_write_fn(png, s->buffer, PngWriteToMemory, PngFlushNothing);
    // Rows go out unfiltered; only zlib's level set below affects the size.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, s->level);
    // The surface's rows are B, G, R order; libpng swaps them to the file's R, G, B.
    png_set_bgr(png);
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    switch (surface->GetPixelBits()) {
    case ISurface::PIXEL_BITS_8:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case ISurface::PIXEL_BITS_24:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    case ISurface::PIXEL_BITS_32:
        break;
    default:
        return true;
    }
    const int32_t width = surface->GetWidth();
    const int32_t height = surface->GetHeight();
    if (width < 1 || height < 1)
        return true;
    png_set_IHDR(png, s->info, png_uint_32(width), png_uint_32(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s->textCount > 0)
        png_set_text(png, s->info, s->texts, s->textCount);
    png_write_info(png, s->info);
    // The surface's 24-bit rows carry a fourth byte, as the reader produces them; png_set_filler
    // on a writer drops it.
    if (colorType == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    surface->Lock();
    s->locked = true;
    s->rows = static_cast<png_bytep*>(std::malloc(size_t(height) * sizeof(png_bytep)));
    if (!s->rows)
        return true;
    for (int32_t y = 0; y < height; ++y) {
        s->rows[y] = surface->GetLine(y);
        if (!s->rows[y])
            return true;
    }
    png_write_image(png, s->rows);
    png_write_end(png, s->info);
    return false;
}

} // namespace

CPng::CPng() = default;

CPng::~CPng() = default;

void CPng::GetExtensions(std::vector<std::string>& extensions)
{
    extensions.clear();
    extensions.push_back("png");
    extensions.push_back("PNG");
}

const CPng::TextMap& CPng::GetTexts() const
{
    return m_texts;
}

bool CPng::Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file)
{
    if (!file)
        return true;
    // 16 bytes cover the 8-byte signature, the IHDR length, and its type name at offset 12.
    uint8_t head[16];
    if (file->Read(head, sizeof head) != sizeof head)
        return true;
    // Only the first half of the signature is compared here; libpng checks all of it.
    if (std::memcmp(head, "\x89PNG", 4) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return true;
    // The chunk walk leaves the file anywhere, so it is rewound for libpng.
    if (ChunksExceedFile(*file) || file->Seek(0, 0) != 0)
        return true;

    SPngReadState s;
    s.file = file.get();
    s.surface = surface.get();
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!s.png)
        return true;
    s.info = png_create_info_struct(s.png);
    bool failed = !s.info || ReadPngHeader(&s);
    if (!failed) {
        // Texts are replaced only once a header has been read; an earlier failure leaves the
        // previous file's texts.
        m_texts.clear();
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(s.png, s.info, &texts, &count);
        for (int i = 0; i < count; ++i)
            if (texts[i].key)
                m_texts[texts[i].key] = texts[i].text ? texts[i].text : "";
        // With no surface, only the header and texts are read, and the result reports the header
        // alone.
        if (surface)
            failed = ReadPngImage(&s);
    }
    if (s.locked)
        surface->Unlock();
    // A surface left half-decoded would pass for an image; it goes back to having no pixels.
    if (failed && s.initialised)
        surface->Init(0, 0, surface->GetPixelBits(), 0);
    std::free(s.rows);
    // Passing a null info pointer when none was created keeps libpng from freeing what does not
    // exist.
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    return failed;
}

bool CPng::EncodeWithText(std::shared_ptr<ISurface> surface, SPngBuffer* buffer, int32_t level,
                          const TextMap* texts)
{
    if (!surface || !buffer)
        return true;
    // Only the size is reset: the data block and its capacity are kept and reused.
    buffer->size = 0;
    SPngWriteState s;
    s.surface = surface.get();
    s.buffer = buffer;
    s.level = level;
    if (texts && !texts->empty()) {
        s.texts = static_cast<png_textp>(std::calloc(texts->size(), sizeof(png_text)));
        if (!s.texts)
            return true;
        for (const auto& entry : *texts) {
            png_text& text = s.texts[s.textCount++];
            text.compression = PNG_TEXT_COMPRESSION_NONE;
            // The keys and texts point into the map's strings, which outlive the write; libpng
            // only reads them.
            text.key = const_cast<png_charp>(entry.first.c_str());
            text.text = const_cast<png_charp>(entry.second.c_str());
            text.text_length = entry.second.size();
        }
    }
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    // Stays true when libpng cannot create its write struct.
    bool failed = true;
    if (s.png) {
        s.info = png_create_info_struct(s.png);
        failed = !s.info || WritePng(&s);
        // Destroyed before the unlock below; the rows and texts are freed only after libpng is
        // gone.
        png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
    }
    if (s.locked)
        surface->Unlock();
    std::free(s.rows);
    std::free(s.texts);
    return failed;
}

bool CPng::Encode(std::shared_ptr<ISurface> surface, SPngBuffer* buffer, int32_t level)
{
    // The same as EncodeWithText with no text chunks.
    return EncodeWithText(std::move(surface), buffer, level, nullptr);
}

} // namespace vordane
