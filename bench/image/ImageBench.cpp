// Decoding a 1280 x 720 picture through the image loaders (file factory, registry, our
// callbacks and surface) against a bare libpng or libjpeg decode of the same file with the same
// output layout. The difference between each pair is the loaders' own overhead.

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CImageLoaders.h"
#include "classes/common/image/CJpg.h"
#include "classes/common/image/CPng.h"
#include "classes/common/image/CPsdLoader.h"
#include "tests/image/ImageWriters.h"

namespace vordane {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Gradients, soft shapes and a little noise: compresses about as a game's background does.
std::vector<uint8_t> Picture()
{
    // Packed RGB, three bytes per pixel, row by row. Red ramps with x, green ramps with y and
    // rises by 60 inside a disc of radius 200 about (640, 360), and blue is 80 or 170 on an
    // 80-pixel checkerboard. One noise value is added to all three channels of a pixel, and the
    // sum is clamped to 0..255. At the centre, red is 640*255/1280 = 127, green is 127 + 60 = 187
    // and blue is 80, each before the noise.
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(kWidth) * kHeight * 3);
    uint32_t state = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step that wraps modulo 2^32 and starts from 1, so every run
            // makes the same picture. Its top four bits give 0..15, so the noise runs from -8 to
            // 7.
            state = state * 1103515245u + 12345u;
            const int noise = int(state >> 28) - 8;
            const int dx = x - 640;
            const int dy = y - 360;
            const int disc = dx * dx + dy * dy < 200 * 200 ? 60 : 0;
            rgb.push_back(uint8_t(std::min(255, std::max(0, x * 255 / kWidth + noise))));
            rgb.push_back(uint8_t(std::min(255, std::max(0, y * 255 / kHeight + disc + noise))));
            rgb.push_back(uint8_t(std::min(255, std::max(0, ((x / 80 + y / 80) % 2) * 90 + 80 + noise))));
        }
    return rgb;
}

// Paths of the PNG and JPEG files written from the same picture.
struct SFiles {
    std::string png;
    std::string jpeg;
};

// Writes nothing if the file cannot be opened.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const SFiles& Files()
{
    // A function-local static runs this once, on the first call, so every benchmark decodes the
    // same two files and the encoding is never timed.
    static const SFiles files = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "vordane_bench_image";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> rgb = Picture();

        auto surface = std::make_shared<CSurface>();
        surface->Init(kWidth, kHeight, ISurface::PIXEL_BITS_24, 0);
        // Four bytes are written per pixel even though the surface is 24-bit, with RGB swapped to
        // B, G, R and 255 in the fourth byte.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* in = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
                uint8_t* out = surface->GetLine(y) + size_t(x) * 4;
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 0xFF;
            }
        // Encoded twice. The first pass, with a null buffer, only sets buffer.size to the number
        // of bytes needed; the second writes into a vector of that size.
        SPngBuffer buffer{nullptr, 0, 0};
        CPng().Encode(surface, &buffer, -1);
        std::vector<uint8_t> png(size_t(buffer.size));
        buffer = SPngBuffer{png.data(), int32_t(png.size()), 0};
        CPng().Encode(surface, &buffer, -1);

        SFiles result{(folder / "bench.png").string(), (folder / "bench.jpg").string()};
        WriteFile(result.png, png);
        // The JPEG is made from the RGB array, not from the surface.
        WriteFile(result.jpeg, test::WriteJpeg(kWidth, kHeight, 3, rgb, 90, false, false));
        return result;
    }();
    return files;
}

// As the stage sets them up.
CImageLoaders& Loaders()
{
    // Built once and never deleted, so the loaders live until the program ends; the PNG, JPEG and
    // PSD loaders are registered.
    static CImageLoaders* const loaders = [] {
        auto* made = new CImageLoaders(std::make_shared<CFileFactory>());
        made->Register(std::make_shared<CPng>());
        made->Register(std::make_shared<CJpg>());
        made->Register(std::make_shared<CPsdLoader>());
        return made;
    }();
    return *loaders;
}

// Each iteration loads into a fresh surface, so every decode starts empty. A nonzero result from
// Load marks the run as failed and stops the loop. Reading the last row keeps the decode from
// being optimised away.
void ThroughLoaders(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        auto surface = std::make_shared<CSurface>();
        if (Loaders().Load(surface, path.c_str())) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(surface->GetLine(kHeight - 1));
    }
    // Bytes are the decoded output, 1280 × 720 × 4 = 3,686,400 per iteration, the same in all four
    // benchmarks so their rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_PngThroughLoaders(benchmark::State& state)
{
    ThroughLoaders(state, Files().png);
}

void BM_JpegThroughLoaders(benchmark::State& state)
{
    ThroughLoaders(state, Files().jpeg);
}

// libpng straight from the file into a fresh pixel block, B, G, R, 255 as the loader gives.
void BM_PngBareLibpng(benchmark::State& state)
{
    const std::string& path = Files().png;
    for (auto _ : state) {
        // Opening the file is inside the timed loop, as it is for the loaders, which take a path.
        FILE* file = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        // A 255 filler after each pixel and BGR order make a 24-bit RGB file come out as B, G, R,
        // 255. png_read_update_info applies these transforms before the size and rows are taken.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        png_read_update_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(width) * height * 4]);
        // Each row pointer points into one contiguous block, width × 4 bytes after the previous
        // one.
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.get() + size_t(y) * width * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// libjpeg from the whole file in memory with the loader's settings: fast integer DCT, no fancy
// upsampling, four bytes per pixel.
void BM_JpegBareLibjpeg(benchmark::State& state)
{
    const std::string& path = Files().jpeg;
    for (auto _ : state) {
        // The whole file is read into memory first, its size found by seeking to the end.
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(size)]);
        const size_t read = std::fread(data.get(), 1, size_t(size), file);
        std::fclose(file);

        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.get(), static_cast<unsigned long>(read));
        jpeg_read_header(&cinfo, TRUE);
        // These settings go between jpeg_read_header, which sets the defaults, and
        // jpeg_start_decompress, which fixes the output. JCS_EXT_BGRX gives four bytes per pixel,
        // in B, G, R order.
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&cinfo);
        const size_t pitch = size_t(cinfo.output_width) * 4;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[pitch * cinfo.output_height]);
        // Each call reads one scanline. output_scanline advances with it and gives the offset of
        // the next row.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.get() + pitch * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK(BM_PngThroughLoaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughLoaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareLibjpeg)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
