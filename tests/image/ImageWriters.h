/*
 * Builds image byte streams for test fixtures. PNG and JPEG go through libpng and libjpeg into
 * memory, while MJA, PSD and PackBits data are laid out with small big- and little-endian byte
 * helpers. Each library writer is split in two: an outer function owns all storage and cleanup,
 * and an inner stream function alone runs under setjmp. That way a library error can longjmp out
 * without skipping a destructor. Both library writers return an empty vector when the library
 * reports an error.
 */
#pragma once

// Writers of the image formats the decoders read, for fixtures made inside the tests: PNG and
// JPEG through the libraries' own encoders, PSD and MJA byte by byte.

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vordane::test {

// ---- PNG ----

struct SPngText {
    std::string key;
    std::string text;
    int compression;  // PNG_TEXT_COMPRESSION_NONE, _zTXt or PNG_ITXT_COMPRESSION_NONE
};

struct SPngPicture {
    int width = 1;
    int height = 1;
    // The defaults give a 1x1 8-bit RGB picture whose single pixel is all zeros.
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlace = false;
    // width x height x channels sample values, row by row, the channels of a pixel together;
    // missing ones are 0.
    std::vector<uint32_t> samples;
    std::vector<png_color> palette;
    // Palette: one alpha per entry; grey: one value; RGB: three values.
    std::vector<uint16_t> trns;
    std::vector<SPngText> texts;
};

// Samples per pixel; any colour type not listed, RGB with alpha among them, counts as 4.
inline int PngChannels(int colorType)
{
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

// libpng write callback: the io pointer is the output vector passed to png_set_write_fn, and each
// block libpng emits is appended to it.
inline void PngAppend(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Flush callback with nothing to do, since the output is already in memory.
inline void PngNoFlush(png_structp) {}

// The packed rows of fixture, as the PNG stores them before filtering.
inline std::vector<std::vector<uint8_t>> PngRows(const SPngPicture& fixture)
{
    const int channels = PngChannels(fixture.colorType);
    // Row length in bits, rounded up to whole bytes. Width 3 grey at depth 2 is 6 bits, so one
    // byte; width 5 RGB at 16 bits is 240 bits, so 30 bytes.
    const size_t rowBits = size_t(fixture.width) * size_t(channels) * size_t(fixture.bitDepth);
    std::vector<std::vector<uint8_t>> rows(size_t(fixture.height),
                                           std::vector<uint8_t>((rowBits + 7) / 8, 0));
    for (int y = 0; y < fixture.height; ++y) {
        std::vector<uint8_t>& row = rows[size_t(y)];
        for (int i = 0; i < fixture.width * channels; ++i) {
            const size_t at = size_t(y) * size_t(fixture.width * channels) + size_t(i);
            const uint32_t v = at < fixture.samples.size() ? fixture.samples[at] : 0;
            // 16-bit samples are stored high byte first.
            if (fixture.bitDepth == 16) {
                row[size_t(i) * 2] = uint8_t(v >> 8);
                row[size_t(i) * 2 + 1] = uint8_t(v);
            } else if (fixture.bitDepth == 8) {
                row[size_t(i)] = uint8_t(v);
            } else {
                // Below 8 bits, samples are packed from the top bit down. At depth 2 with i = 1,
                // bit is 2 and shift is 8 - 2 - 2 = 4, so the value lands in bits 5 and 4 of byte
                // 0.
                const size_t bit = size_t(i) * size_t(fixture.bitDepth);
                const int shift = 8 - fixture.bitDepth - int(bit % 8);
                row[bit / 8] = uint8_t(row[bit / 8] | (v << shift));
            }
        }
    }
    return rows;
}

// Pointers into storage that WritePng owns, gathered so that WritePngStream holds no locals with
// destructors while a longjmp can happen.
struct SPngWriteJob {
    const SPngPicture* fixture;
    png_bytep* rows;
    png_textp texts;
    int textCount;
    png_bytep alphas;
    int alphaCount;
    png_color_16* color;
    std::vector<uint8_t>* out;
};

// Under libpng's jump point: nothing here outlives a longjmp.
inline bool WritePngStream(png_structp png, png_infop info, const SPngWriteJob* job)
{
    // libpng's error handling jumps back here; true tells WritePng the write failed, and WritePng
    // still destroys the structs.
    if (setjmp(png_jmpbuf(png)))
        return true;
    const SPngPicture& fixture = *job->fixture;
    png_set_write_fn(png, job->out, PngAppend, PngNoFlush);
    png_set_IHDR(png, info, png_uint_32(fixture.width), png_uint_32(fixture.height), fixture.bitDepth,
                 fixture.colorType, fixture.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    if (!fixture.trns.empty())
        png_set_tRNS(png, info, job->alphas,
                     fixture.colorType == PNG_COLOR_TYPE_PALETTE ? job->alphaCount : 1, job->color);
    if (job->textCount > 0)
        png_set_text(png, info, job->texts, job->textCount);
    // The header chunks must be out before any row is written.
    png_write_info(png, info);
    // Lets libpng run the Adam7 passes itself when the header says interlaced, so png_write_image
    // is given whole rows either way.
    png_set_interlace_handling(png);
    png_write_image(png, job->rows);
    png_write_end(png, nullptr);
    return false;
}

inline std::vector<uint8_t> WritePng(const SPngPicture& fixture)
{
    std::vector<uint8_t> out;
    // rows must stay alive until the stream is written, because rowPointers only point into them.
    std::vector<std::vector<uint8_t>> rows = PngRows(fixture);
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    std::vector<png_text> texts(fixture.texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Zeroing leaves every png_text field that is not set below at zero or null.
        std::memset(&texts[i], 0, sizeof texts[i]);
        texts[i].compression = fixture.texts[i].compression;
        // libpng takes non-const pointers here; the strings stay owned by the fixture, which
        // outlives the write.
        texts[i].key = const_cast<png_charp>(fixture.texts[i].key.c_str());
        texts[i].text = const_cast<png_charp>(fixture.texts[i].text.c_str());
        texts[i].text_length = fixture.texts[i].text.size();
    }
    std::vector<png_byte> alphas;
    png_color_16 color{};
    // trns is converted into libpng's form. Palette entries become a byte array of alphas, grey
    // uses the first value, and RGB uses exactly three values.
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (uint16_t a : fixture.trns)
            alphas.push_back(png_byte(a));
    } else if (fixture.colorType == PNG_COLOR_TYPE_GRAY && !fixture.trns.empty()) {
        color.gray = fixture.trns[0];
    } else if (fixture.trns.size() == 3) {
        color.red = fixture.trns[0];
        color.green = fixture.trns[1];
        color.blue = fixture.trns[2];
    }
    const SPngWriteJob job{&fixture,         rowPointers.data(),
                           texts.data(),  int(texts.size()),
                           alphas.empty() ? nullptr : alphas.data(),
                           int(alphas.size()), &color, &out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool failed = WritePngStream(png, info, &job);
    // Runs on success and failure alike, freeing both structs.
    png_destroy_write_struct(&png, &info);
    // A partial stream is dropped, so a failed write shows up as an empty vector.
    if (failed)
        out.clear();
    return out;
}

// ---- JPEG ----

struct SJpegWriteError {
    // First member, so the jpeg_error_mgr pointer libjpeg keeps in cinfo->err can be cast back to
    // the whole struct to reach jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

inline void JpegWriteErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<SJpegWriteError*>(cinfo->err)->jump, 1);
}

// Everything the compressor touches lives here, in WriteJpeg's frame, so nothing is lost when an
// error jumps out of WriteJpegStream; jpeg_mem_dest fills buffer and size.
struct SJpegWriteJob {
    jpeg_compress_struct cinfo;
    SJpegWriteError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    int quality = 100;
    bool progressive = false;
    bool fullSampling = true;
    const uint8_t* samples = nullptr;
};

// Under libjpeg's jump point: the job, which lives in the caller, holds everything.
inline bool WriteJpegStream(SJpegWriteJob* job)
{
    // Errors longjmp back here, and true reports the failure.
    if (setjmp(job->error.jump))
        return true;
    jpeg_compress_struct* cinfo = &job->cinfo;
    jpeg_create_compress(cinfo);
    // With buffer null, libjpeg allocates the output itself with malloc and grows it as needed;
    // WriteJpeg frees it.
    jpeg_mem_dest(cinfo, &job->buffer, &job->size);
    cinfo->image_width = JDIMENSION(job->width);
    cinfo->image_height = JDIMENSION(job->height);
    cinfo->input_components = job->components;
    // The component count picks the input colour space: 3 is RGB, 1 is grey, and any other count
    // is taken as CMYK.
    cinfo->in_color_space =
        job->components == 3 ? JCS_RGB : (job->components == 1 ? JCS_GRAYSCALE : JCS_CMYK);
    // The defaults depend on in_color_space, so that has to be set first.
    jpeg_set_defaults(cinfo);
    // TRUE keeps the quantisation values within baseline limits.
    jpeg_set_quality(cinfo, job->quality, TRUE);
    // Making every component 1x1 turns off chroma subsampling, which the defaults would otherwise
    // apply to colour input.
    for (int i = 0; job->fullSampling && i < cinfo->num_components; ++i) {
        cinfo->comp_info[i].h_samp_factor = 1;
        cinfo->comp_info[i].v_samp_factor = 1;
    }
    if (job->progressive)
        jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    // Hands over one row per call. For row 2 of a 16-wide RGB image the offset is 2 x 16 x 3 = 96
    // bytes.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job->samples + size_t(cinfo->next_scanline) *
                                                               size_t(job->width) *
                                                               size_t(job->components));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    // Flushes the last data; buffer and size are final only after this call.
    jpeg_finish_compress(cinfo);
    return false;
}

// samples: width x height x components bytes (RGB, grey or CMYK), row by row. Unless told
// otherwise every component is sampled at full resolution, so flat colours come back within a
// step or two; without fullSampling the library's usual 4:2:0 is kept.
inline std::vector<uint8_t> WriteJpeg(int width, int height, int components,
                                      const std::vector<uint8_t>& samples, int quality = 100,
                                      bool progressive = false, bool fullSampling = true)
{
    SJpegWriteJob job;
    // The error manager has to be in place before jpeg_create_compress runs inside
    // WriteJpegStream.
    job.cinfo.err = jpeg_std_error(&job.error.manager);
    job.error.manager.error_exit = JpegWriteErrorExit;
    job.width = width;
    job.height = height;
    job.components = components;
    job.quality = quality;
    job.progressive = progressive;
    job.fullSampling = fullSampling;
    job.samples = samples.data();
    std::vector<uint8_t> out;
    // Only a finished stream is copied; on failure out stays empty.
    if (!WriteJpegStream(&job))
        out.assign(job.buffer, job.buffer + job.size);
    // Both paths destroy the compressor and free the malloc'd buffer; free on null does nothing.
    jpeg_destroy_compress(&job.cinfo);
    std::free(job.buffer);
    return out;
}

inline std::vector<uint8_t> SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> samples;
    // RGB triples in row order, every pixel the same colour.
    for (int i = 0; i < width * height; ++i) {
        samples.push_back(r);
        samples.push_back(g);
        samples.push_back(b);
    }
    return WriteJpeg(width, height, 3, samples);
}

inline std::vector<uint8_t> SolidGreyJpeg(int width, int height, uint8_t value)
{
    // One grey byte per pixel.
    return WriteJpeg(width, height, 1, std::vector<uint8_t>(size_t(width * height), value));
}

// The stated size in the frame header (SOF0 to SOF2) replaced; the rest of the stream is kept.
inline std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    // Starts past the two-byte start marker and stops at the first marker FFC0 to FFC2. A two-byte
    // length and a one-byte precision follow the marker, so height sits at i+5..i+6 and width at
    // i+7..i+8, both big-endian. The bound i + 8 < size keeps those writes inside the vector. With
    // no match the stream comes back unchanged.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    }
    return jpeg;
}

// ---- bytes ----

inline void PutBe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    // High half first, so 0x01020304 gives 01 02 03 04.
    PutBe16(out, v >> 16);
    PutBe16(out, v);
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, so 0x01020304 gives 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void PutText(std::vector<uint8_t>& out, const char* text)
{
    // No terminating zero is written.
    for (; *text; ++text)
        out.push_back(uint8_t(*text));
}

// ---- MJA ----

struct SMjaFrame {
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> mask;
};

// Layout: three text bytes, a mask flag byte, then the frame rate as little-endian 32 bits. Each
// frame follows as a 32-bit length and its JPEG, plus a length and the mask only when the flag is
// set. Frame masks are ignored when masks is false.
inline std::vector<uint8_t> WriteMja(uint32_t framesPerSecond, bool masks,
                                     const std::vector<SMjaFrame>& frames)
{
    std::vector<uint8_t> out;
    PutText(out, "MJA");
    out.push_back(masks ? 1 : 0);
    PutLe32(out, framesPerSecond);
    for (const SMjaFrame& frame : frames) {
        PutLe32(out, uint32_t(frame.jpeg.size()));
        PutBytes(out, frame.jpeg);
        if (masks) {
            PutLe32(out, uint32_t(frame.mask.size()));
            PutBytes(out, frame.mask);
        }
    }
    return out;
}

// ---- PSD ----

struct SPsdDocument {
    uint16_t channels = 3;
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t depth = 8;
    uint16_t mode = 3;
    uint16_t compression = 0;
    std::vector<uint8_t> layerSection;  // the layer and mask information, without its length
    // Raw: the channel planes one after another. PackBits: the row counts, then the rows.
    std::vector<uint8_t> imageData;
};

inline std::vector<uint8_t> WritePsd(const SPsdDocument& fixture)
{
    std::vector<uint8_t> out;
    // Big-endian header: signature, version 1, six zero bytes, channel count, then height before
    // width, then depth and mode.
    PutText(out, "8BPS");
    PutBe16(out, 1);
    out.insert(out.end(), 6, 0);
    PutBe16(out, fixture.channels);
    PutBe32(out, fixture.height);
    PutBe32(out, fixture.width);
    PutBe16(out, fixture.depth);
    PutBe16(out, fixture.mode);
    PutBe32(out, 0);  // colour mode data
    PutBe32(out, 4);  // image resources: four bytes that must be skipped
    PutText(out, "junk");
    // The length is written from the section's size, which is why the fixture leaves it out.
    PutBe32(out, uint32_t(fixture.layerSection.size()));
    PutBytes(out, fixture.layerSection);
    // The compression word sits directly before the image data.
    PutBe16(out, fixture.compression);
    PutBytes(out, fixture.imageData);
    return out;
}

// PackBits data for planes of rows: the row counts of every row of every plane, then the
// packed rows, each row given as its packets.
inline std::vector<uint8_t> PackBitsData(const std::vector<std::vector<uint8_t>>& packedRows)
{
    // All counts come first as 16-bit big-endian values, then the rows. Rows of 3 and 5 bytes give
    // 00 03 00 05 followed by those 8 bytes.
    std::vector<uint8_t> out;
    for (const auto& row : packedRows)
        PutBe16(out, uint32_t(row.size()));
    for (const auto& row : packedRows)
        PutBytes(out, row);
    return out;
}

} // namespace vordane::test
