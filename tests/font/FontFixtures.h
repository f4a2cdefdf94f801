#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/image/CImageLoaders.h"
#include "tests/support/TempDir.h"

namespace vordane {

class CFont;

namespace fonttest {

// Everything CFont::GetGlyph hands back.
struct GlyphResult {
    bool failed = true;
    const uint8_t* pixels = nullptr;
    int32_t advance = -1;
    int32_t cellHeight = -1;
    int32_t left = -1;
    int32_t top = -1;
    int32_t width = -1;
    int32_t rows = -1;
    int32_t bytesPerPixel = -1;
    int32_t pitch = -1;

    // The bitmap's pixels row after row, without padding.
    std::vector<uint8_t> Bytes() const;
    // Largest coverage and the sum of all coverage of an 8-bit bitmap.
    int32_t MaxCoverage() const;
    int64_t Ink() const;
};

GlyphResult FetchGlyph(CFont& font, uint16_t code);

// A glyph image: 8-bit coverage, or 32-bit pixels given as B, G, R, A bytes.
struct Image {
    int32_t width;
    int32_t height;
    bool color;
    std::vector<uint8_t> pixels;

    static Image Grey(int32_t width, int32_t height, std::vector<uint8_t> coverage);
    static Image Color(int32_t width, int32_t height, std::vector<uint8_t> bgra);
};

// A PNG file of the image: grey (colour type 0) or RGBA (colour type 6), unfiltered rows.
std::string EncodePng(const Image& image);

// Writes ".rft" files: a magic, one record for every code of the magic's ranges, the entries.
class RftBuilder {
public:
    // magic is "rft0" to "rft3"; utf8Ranges picks the UTF-16 ranges of an "rft3" file.
    RftBuilder(const std::string& magic, bool utf8Ranges);

    void SetEntry(uint16_t code, const std::string& bytes);
    void SetImage(uint16_t code, const Image& image);
    // Sets the raw record of an index, whatever entry it points to.
    void SetRawRecord(int32_t index, uint32_t offset, uint32_t size);

    // Number of records and a code's record index (-1 when none), from the table of ranges.
    int32_t GetRecordCount() const;
    int32_t GetRecordIndex(uint16_t code) const;

    std::string Build() const;

private:
    struct Range {
        uint16_t first;
        uint16_t last;
    };

    std::string m_magic;
    std::vector<Range> m_ranges;
    std::map<uint16_t, std::string> m_entries;
    std::map<int32_t, std::pair<uint32_t, uint32_t>> m_rawRecords;
};

// A file factory that counts how many of its files were opened successfully.
class CountingFileFactory : public CFileFactory {
public:
    CountingFileFactory();
    std::shared_ptr<CFile> Create() const override;
    int32_t GetOpenCount() const;

private:
    std::shared_ptr<int32_t> m_opens;
};

// Image loaders that decode PNG, reading plain files.
std::shared_ptr<CImageLoaders> MakePngLoaders();

// The Japanese gothic font that setup installs, found by fontconfig's usual place.
extern const char* const kJapaneseFontFile;

} // namespace fonttest
} // namespace vordane
