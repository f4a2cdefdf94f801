#include "classes/common/image/CPsdLoader.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vordane {

namespace {

// Where channels 0 to 2 (red, green, blue) and the alpha channel go in a B, G, R, A pixel.
constexpr int kChannelByte[4] = {2, 1, 0, 3};

uint16_t Be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// Fields of a file read in sequence; after the first short read or a skip past the end every
// further step fails too, so a run of reads needs one test at its end.
struct SFileFields {
    explicit SFileFields(CFile& f) : file(f), size(f.GetSize()), failed(size < 0) {}

    void Bytes(void* out, uint32_t count)
    {
        if (!failed && file.Read(out, count) != count)
            failed = true;
    }
    uint16_t U16()
    {
        uint16_t value = 0;
        Bytes(&value, 2);
        return failed ? 0 : CPsdLoader::Swap16(value);
    }
    uint32_t U32()
    {
        uint32_t value = 0;
        Bytes(&value, 4);
        return failed ? 0 : CPsdLoader::Swap32(value);
    }
    // Bytes left after the current position; -1 once failed.
    int32_t Left()
    {
        const int32_t position = failed ? -1 : file.Tell();
        if (position < 0 || position > size) {
            failed = true;
            return -1;
        }
        return size - position;
    }
    void Skip(uint32_t count)
    {
        const int32_t left = Left();
        if (left < 0 || count > uint32_t(left) || file.Seek(int32_t(count), 1) != 0)
            failed = true;
    }

    CFile& file;
    int32_t size;
    bool failed;
};

// A bounds-checked walk over bytes in memory, failing the same sticky way.
struct SByteCursor {
    const uint8_t* Take(size_t count)
    {
        if (failed || count > left) {
            failed = true;
            return nullptr;
        }
        const uint8_t* start = bytes;
        bytes += count;
        left -= count;
        return start;
    }
    uint8_t U8()
    {
        const uint8_t* p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16()
    {
        const uint8_t* p = Take(2);
        return p ? Be16(p) : 0;
    }
    uint32_t U32()
    {
        const uint8_t* p = Take(4);
        return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0;
    }
    SByteCursor Sub(size_t count)
    {
        const uint8_t* start = Take(count);
        SByteCursor sub{start, start ? count : 0, !start};
        return sub;
    }

    const uint8_t* bytes;
    size_t left;
    bool failed;
};

struct SPsdHeader {
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
};

// Signature, channels, size, depth and mode, then the colour mode data and the image resources
// skipped. True when the document is not one we read.
bool ReadHeader(SFileFields& in, SPsdHeader& header)
{
    char signature[4] = {};
    in.Bytes(signature, 4);
    if (in.failed || std::memcmp(signature, "8BPS", 4) != 0)
        return true;
    in.Skip(8);
    header.channels = in.U16();
    header.height = in.U32();
    header.width = in.U32();
    const uint16_t depth = in.U16();
    const uint16_t mode = in.U16();
    if (in.failed || (header.channels != 3 && header.channels != 4) || depth != 8 || mode != 3)
        return true;
    in.Skip(in.U32());
    in.Skip(in.U32());
    return in.failed;
}

// The fewest bytes a plane of this size can take: one per pixel raw; packed, a row count and
// two bytes for each run of at most 129 pixels.
int64_t LeastPlaneBytes(int compression, int64_t width, int64_t height)
{
    if (compression == 0)
        return width * height;
    return height * (2 + 2 * ((width + 128) / 129));
}

void CopyPlane(const uint8_t* plane, ISurface& surface, int byteIndex, int32_t width,
               int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = surface.GetLine(y) + byteIndex;
        const uint8_t* in = plane + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            out[size_t(x) * 4] = in[x];
    }
}

// One PackBits row of exactly count bytes into exactly width pixels; true otherwise.
bool UnpackRow(const uint8_t* in, size_t count, uint8_t* out, int32_t width)
{
    size_t i = 0;
    int32_t x = 0;
    while (i < count) {
        const uint8_t header = in[i];
        if (header >= 128) {
            const int32_t run = 257 - header;
            if (count - i < 2 || run > width - x)
                return true;
            for (int32_t k = 0; k < run; ++k)
                out[size_t(x + k) * 4] = in[i + 1];
            x += run;
            i += 2;
        } else {
            const int32_t literal = header + 1;
            if (count - i < size_t(literal) + 1 || literal > width - x)
                return true;
            for (int32_t k = 0; k < literal; ++k)
                out[size_t(x + k) * 4] = in[i + 1 + size_t(k)];
            x += literal;
            i += size_t(literal) + 1;
        }
    }
    return x != width;
}

// The rows of one plane, their byte counts taken from counts (big-endian, one per row) and
// their packets from packed, which advances. True on any inconsistency.
bool UnpackPlane(const uint8_t* counts, SByteCursor& packed, ISurface& surface, int byteIndex,
                 int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        const size_t count = Be16(counts + size_t(y) * 2);
        const uint8_t* row = packed.Take(count);
        if (!row || UnpackRow(row, count, surface.GetLine(y) + byteIndex, width))
            return true;
    }
    return false;
}

// Takes back the white matte that partly transparent colours are stored with, then makes the
// image opaque when it has no alpha worth the name.
void FinishPixels(ISurface& surface, int channels)
{
    const int32_t width = surface.GetWidth();
    const int32_t height = surface.GetHeight();
    bool anyAlpha = false;
    if (channels == 4) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* p = surface.GetLine(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const int32_t a = p[3];
                anyAlpha = anyAlpha || a != 0;
                if (a == 0 || a == 255)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = (int32_t(p[c]) - 255) * 256 / a + 255;
                    p[c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
        }
    }
    if (anyAlpha)
        return;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = surface.GetLine(y);
        for (int32_t x = 0; x < width; ++x)
            p[size_t(x) * 4 + 3] = 0xFF;
    }
}

int32_t LayerModeOf(const uint8_t* key)
{
    if (std::memcmp(key, "scrn", 4) == 0)
        return IDisplayObject::LAYERMODE_SCREEN;
    if (std::memcmp(key, "mul ", 4) == 0)
        return IDisplayObject::LAYERMODE_MULTIPLY;
    return IDisplayObject::LAYERMODE_NORMAL;
}

struct SLayerRecord {
    std::string name;
    std::shared_ptr<ILayer> layer;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::pair<int16_t, uint32_t>> channels;  // id, bytes of data
};

// The records and then their channel data, from the layer info of the layer and mask section.
bool ReadLayerInfo(SByteCursor& info, CPsdLoader::LayerList& layers, ILayerFactory& layerFactory,
                   ISurfaceFactory& surfaceFactory)
{
    const int16_t stated = int16_t(info.U16());
    const int32_t count = stated < 0 ? -int32_t(stated) : stated;
    std::vector<SLayerRecord> records;
    for (int32_t i = 0; i < count; ++i) {
        SLayerRecord record;
        const int32_t top = int32_t(info.U32());
        const int32_t left = int32_t(info.U32());
        const int32_t bottom = int32_t(info.U32());
        const int32_t right = int32_t(info.U32());
        const uint16_t channels = info.U16();
        for (uint16_t k = 0; k < channels && !info.failed; ++k) {
            const int16_t id = int16_t(info.U16());
            record.channels.emplace_back(id, info.U32());
        }
        const uint8_t* signature = info.Take(4);
        const uint8_t* key = info.Take(4);
        const uint8_t opacity = info.U8();
        info.Take(3);  // clipping, flags, filler
        SByteCursor extra = info.Sub(info.U32());
        extra.Sub(extra.U32());  // layer mask data
        extra.Sub(extra.U32());  // blending ranges
        const uint8_t nameLength = extra.U8();
        const uint8_t* name = extra.Take(nameLength);
        // What follows the name (padding, further information blocks) is not needed.
        if (info.failed || extra.failed || std::memcmp(signature, "8BIM", 4) != 0)
            return true;
        const int64_t width = int64_t(right) - left;
        const int64_t height = int64_t(bottom) - top;
        if (width < 0 || height < 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            return true;
        record.name.assign(reinterpret_cast<const char*>(name), nameLength);
        record.width = int32_t(width);
        record.height = int32_t(height);
        record.layer = layerFactory.Create();
        if (!record.layer)
            return true;
        record.layer->SetX(left);
        record.layer->SetY(top);
        record.layer->SetAlpha(opacity);
        record.layer->SetLayerMode(LayerModeOf(key));
        records.push_back(std::move(record));
    }

    for (SLayerRecord& record : records) {
        std::shared_ptr<ISurface> surface;
        for (const auto& channel : record.channels) {
            if (channel.first == -2)
                return true;
            SByteCursor data = info.Sub(channel.second);
            const uint16_t compression = data.U16();
            if (data.failed || compression > 1)
                return true;
            if (channel.first < -1 || channel.first > 2 || record.width == 0 || record.height == 0)
                continue;
            // The channel's bytes must be able to cover the layer before its pixels exist.
            if (LeastPlaneBytes(compression, record.width, record.height) > int64_t(data.left))
                return true;
            if (!surface) {
                surface = surfaceFactory.Create();
                if (!surface ||
                    surface->Init(record.width, record.height, ISurface::PIXEL_BITS_32, 0))
                    return true;
                surface->Fill(0xFF000000u);
            }
            const int byteIndex = kChannelByte[channel.first < 0 ? 3 : channel.first];
            surface->Lock();
            bool failed = false;
            if (compression == 0) {
                CopyPlane(data.bytes, *surface, byteIndex, record.width, record.height);
            } else {
                const uint8_t* counts = data.Take(size_t(record.height) * 2);
                failed = !counts || UnpackPlane(counts, data, *surface, byteIndex, record.width,
                                                record.height);
            }
            surface->Unlock();
            if (failed)
                return true;
        }
        if (surface)
            record.layer->SetImage(surface);
        layers.emplace_back(record.name, record.layer);
    }
    return false;
}

} // namespace

CPsdLoader::CPsdLoader() = default;

CPsdLoader::~CPsdLoader() = default;

uint16_t CPsdLoader::Swap16(uint16_t value)
{
    uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    return Be16(bytes);
}

uint32_t CPsdLoader::Swap32(uint32_t value)
{
    uint8_t b[4];
    std::memcpy(b, &value, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

void CPsdLoader::GetExtensions(std::vector<std::string>& extensions)
{
    extensions.clear();
    extensions.push_back("psd");
    extensions.push_back("PSD");
}

bool CPsdLoader::Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file)
{
    if (!surface || !file)
        return true;
    SFileFields in(*file);
    SPsdHeader header;
    if (ReadHeader(in, header))
        return true;
    in.Skip(in.U32());  // layer and mask information
    const uint16_t compression = in.U16();
    const int32_t rest = in.Left();
    if (in.failed || compression > 1)
        return true;
    if (header.width < 1 || header.height < 1 || header.width > 0x7FFFFFFFu ||
        header.height > 0x7FFFFFFFu)
        return true;

    // The stated size must fit the bytes that are really there before anything is allocated.
    const int32_t width = int32_t(header.width);
    const int32_t height = int32_t(header.height);
    const int32_t channels = header.channels;
    // Divided rather than multiplied: a raw plane of 2^31 by 2^31 pixels leaves no room for a
    // factor of four in 64 bits.
    if (LeastPlaneBytes(compression, width, height) > rest / channels)
        return true;
    const int64_t tableBytes = compression == 1 ? int64_t(channels) * height * 2 : 0;

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(rest)]);
    if (!data || file->Read(data.get(), uint32_t(rest)) != uint32_t(rest))
        return true;

    const ISurface::PIXEL_BITS bits =
        channels == 3 ? ISurface::PIXEL_BITS_24 : ISurface::PIXEL_BITS_32;
    if (surface->Init(width, height, bits, 0))
        return true;
    surface->Lock();
    bool failed = false;
    if (compression == 0) {
        const size_t plane = size_t(width) * size_t(height);
        for (int32_t c = 0; c < channels; ++c)
            CopyPlane(data.get() + size_t(c) * plane, *surface, kChannelByte[c], width, height);
    } else {
        SByteCursor packed{data.get() + tableBytes, size_t(rest - tableBytes), false};
        for (int32_t c = 0; c < channels && !failed; ++c)
            failed = UnpackPlane(data.get() + size_t(c) * size_t(height) * 2, packed, *surface,
                                 kChannelByte[c], width, height);
    }
    if (!failed)
        FinishPixels(*surface, channels);
    surface->Unlock();
    // A half-decoded surface would pass for an image; it goes back to having no pixels.
    if (failed)
        surface->Init(0, 0, bits, 0);
    return failed;
}

bool CPsdLoader::LoadLayers(LayerList& layers, int32_t* width, int32_t* height,
                            std::shared_ptr<CFile> file,
                            std::shared_ptr<ILayerFactory> layerFactory,
                            std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    layers.clear();
    if (!file || !layerFactory || !surfaceFactory)
        return true;
    SFileFields in(*file);
    SPsdHeader header;
    if (ReadHeader(in, header))
        return true;
    if (width)
        *width = int32_t(header.width);
    if (height)
        *height = int32_t(header.height);
    const uint32_t sectionLength = in.U32();
    const int32_t left = in.Left();
    if (in.failed || sectionLength > uint32_t(left))
        return true;
    if (sectionLength == 0)
        return false;
    std::vector<uint8_t> section(sectionLength);
    if (file->Read(section.data(), sectionLength) != sectionLength)
        return true;
    SByteCursor all{section.data(), section.size(), false};
    SByteCursor info = all.Sub(all.U32());
    if (all.failed)
        return true;
    if (info.left == 0)
        return false;
    if (ReadLayerInfo(info, layers, *layerFactory, *surfaceFactory)) {
        layers.clear();
        return true;
    }
    return false;
}

} // namespace vordane
