/*
 * Builds inputs for the font tests and reads their results: minimal PNG images, .rft files laid
 * out from per-code entries, a file factory that counts successful opens, and a glyph record with
 * helpers over its bitmap. RftBuilder picks its code ranges from the magic and maps each code to a
 * directory index through them. Build then writes the magic, one little-endian offset/size pair
 * per record and the entry bytes behind them. FetchGlyph turns the out-parameters of
 * CFont::GetGlyph into a GlyphResult value the tests compare.
 */
#include "tests/font/FontFixtures.h"

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

#include "classes/common/file/CFile.h"
#include "classes/common/font/CFont.h"
#include "classes/common/image/CPng.h"

namespace vordane {
namespace fonttest {

const char* const kJapaneseFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Pixels are row-major, one coverage byte each.
Image Image::Grey(int32_t width, int32_t height, std::vector<uint8_t> coverage)
{
    return Image{width, height, false, std::move(coverage)};
}

// Pixels are row-major BGRA, four bytes each.
Image Image::Color(int32_t width, int32_t height, std::vector<uint8_t> bgra)
{
    return Image{width, height, true, std::move(bgra)};
}

namespace {

// PNG stores its lengths and CRCs most significant byte first.
void PutU32BigEndian(std::string& out, uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

void PutU32(std::string& out, uint32_t value)
{
    out.push_back(char(value));
    out.push_back(char(value >> 8));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 24));
}

// Writes one PNG chunk: the data length, the four-letter type plus data, then a CRC-32 over type
// and data together, which is why both are gathered in body first.
void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutU32BigEndian(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutU32BigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

} // namespace

std::string EncodePng(const Image& image)
{
    const int32_t channels = image.color ? 4 : 1;
    std::string raw;
    for (int32_t y = 0; y < image.height; ++y) {
        // Each scanline starts with filter type 0 (none), as PNG requires.
        raw.push_back('\0');
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.pixels.data() + size_t(y * image.width + x) * size_t(channels);
            if (image.color) {
                // The input is BGRA while PNG colour type 6 is RGBA, so blue and red swap places.
                raw.push_back(char(p[2]));
                raw.push_back(char(p[1]));
                raw.push_back(char(p[0]));
                raw.push_back(char(p[3]));
            } else {
                raw.push_back(char(p[0]));
            }
        }
    }
    // compress produces a zlib stream, the form IDAT data takes; packedSize starts at the upper
    // bound and is shrunk to the real length.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(packedSize);

    std::string header;
    PutU32BigEndian(header, uint32_t(image.width));
    PutU32BigEndian(header, uint32_t(image.height));
    // Bit depth 8, colour type 6 (RGBA) or 0 (grey), then compression, filter and interlace
    // methods 0.
    header.push_back(char(8));
    header.push_back(char(image.color ? 6 : 0));
    header.append(3, '\0');

    // PNG signature, then one IHDR, one IDAT holding all rows and an empty IEND.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());
    return png;
}

// Ranges are inclusive code spans whose lengths set the record count. rft0 starts the double-byte
// span at 0x8141 instead of 0x8140, giving 13179 records against 13180. rft3 reserves code 0 for
// its description record and, with utf8Ranges, covers codes up to 0xFFFF except 0x7F and the
// surrogate block. Any other magic, known or not, gets the plain Shift_JIS spans.
RftBuilder::RftBuilder(const std::string& magic, bool utf8Ranges)
    : m_magic(magic)
{
    const std::vector<Range> shiftJis = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4},
                                         {0xF040, 0xF9FC}};
    if (magic == "rft0") {
        m_ranges = shiftJis;
        m_ranges[2].first = 0x8141;
    } else if (magic == "rft3" && utf8Ranges) {
        m_ranges = {{0x00, 0x00}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};
    } else if (magic == "rft3") {
        m_ranges = {{0x00, 0x00}};
        m_ranges.insert(m_ranges.end(), shiftJis.begin(), shiftJis.end());
    } else {
        m_ranges = shiftJis;
    }
}

// Stores raw bytes, which may be no image or empty; a later call for the same code replaces the
// earlier one.
void RftBuilder::SetEntry(uint16_t code, const std::string& bytes)
{
    m_entries[code] = bytes;
}

void RftBuilder::SetImage(uint16_t code, const Image& image)
{
    m_entries[code] = EncodePng(image);
}

// Overrides one directory record after layout; Build ignores indices outside the directory.
void RftBuilder::SetRawRecord(int32_t index, uint32_t offset, uint32_t size)
{
    m_rawRecords[index] = std::make_pair(offset, size);
}

// Sums the inclusive span lengths: the Shift_JIS spans give 94 + 63 + 7869 + 2661 + 2493 = 13180.
int32_t RftBuilder::GetRecordCount() const
{
    int32_t count = 0;
    for (const Range& range : m_ranges) {
        count += range.last - range.first + 1;
    }
    return count;
}

// The index is the record count of all earlier spans plus the offset inside the matching span; for
// UTF-8 rft3, code 0x41 gives 1 + (0x41 - 0x21) = 33. Codes in no span give -1.
int32_t RftBuilder::GetRecordIndex(uint16_t code) const
{
    int32_t base = 0;
    for (const Range& range : m_ranges) {
        if (code >= range.first && code <= range.last) {
            return base + code - range.first;
        }
        base += range.last - range.first + 1;
    }
    return -1;
}

// Entries are placed in ascending code order, the map's order, with offsets counted from the file
// start; records without an entry stay 0/0.
std::string RftBuilder::Build() const
{
    const int32_t count = GetRecordCount();
    std::vector<std::pair<uint32_t, uint32_t>> records(size_t(count), std::make_pair(0u, 0u));
    std::string entries;
    uint32_t next = uint32_t(4 + 8 * count);
    for (const auto& entry : m_entries) {
        const int32_t index = GetRecordIndex(entry.first);
        // Codes outside the ranges are dropped, not written anywhere.
        if (index < 0) {
            continue;
        }
        records[size_t(index)] = std::make_pair(next, uint32_t(entry.second.size()));
        entries += entry.second;
        next += uint32_t(entry.second.size());
    }
    // Raw records are applied last, so they win over the computed layout.
    for (const auto& raw : m_rawRecords) {
        if (raw.first >= 0 && raw.first < count) {
            records[size_t(raw.first)] = raw.second;
        }
    }
    // Only the first four characters of the magic are written.
    std::string file = m_magic.substr(0, 4);
    for (const auto& record : records) {
        PutU32(file, record.first);
        PutU32(file, record.second);
    }
    return file + entries;
}

namespace {

// Counts successful opens in a counter shared by every file from one CountingFileFactory;
// CFile::Open returns true on failure, so only false results increment it.
class CountingFile : public CFile {
public:
    explicit CountingFile(const std::shared_ptr<int32_t>& opens)
        : m_opens(opens)
    {
    }

    bool Open(const char* path) override
    {
        const bool failed = CFile::Open(path);
        if (!failed) {
            ++*m_opens;
        }
        return failed;
    }

private:
    std::shared_ptr<int32_t> m_opens;
};

} // namespace

CountingFileFactory::CountingFileFactory()
    : m_opens(std::make_shared<int32_t>(0))
{
}

std::shared_ptr<CFile> CountingFileFactory::Create() const
{
    return std::make_shared<CountingFile>(m_opens);
}

int32_t CountingFileFactory::GetOpenCount() const
{
    return *m_opens;
}

// Copies width * bytesPerPixel bytes from each row and skips the padding up to pitch, so bitmaps
// with different pitches compare by content; zero rows give an empty vector without touching
// pixels.
std::vector<uint8_t> GlyphResult::Bytes() const
{
    std::vector<uint8_t> bytes;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = pixels + r * pitch;
        bytes.insert(bytes.end(), row, row + width * bytesPerPixel);
    }
    return bytes;
}

int32_t GlyphResult::MaxCoverage() const
{
    int32_t most = 0;
    for (uint8_t value : Bytes()) {
        most = std::max<int32_t>(most, value);
    }
    return most;
}

// Sum of all bitmap bytes, a rough measure of how much is drawn.
int64_t GlyphResult::Ink() const
{
    int64_t sum = 0;
    for (uint8_t value : Bytes()) {
        sum += value;
    }
    return sum;
}

// Each field is passed as an out-parameter; failed keeps GetGlyph's return, true when no glyph was
// produced.
GlyphResult FetchGlyph(CFont& font, uint16_t code)
{
    GlyphResult g;
    g.failed = font.GetGlyph(code, g.pixels, g.advance, g.cellHeight, g.left, g.top, g.width, g.rows,
                             g.bytesPerPixel, g.pitch);
    return g;
}

// The loaders open files through a plain CFileFactory and decode with the registered CPng.
std::shared_ptr<CImageLoaders> MakePngLoaders()
{
    auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders->Register(std::make_shared<CPng>());
    return loaders;
}

} // namespace fonttest
} // namespace vordane
