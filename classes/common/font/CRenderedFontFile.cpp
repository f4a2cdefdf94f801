/*
 * Presents one character's entry of a ".rft" file as a file of its own. OpenGlyph reads the
 * four-byte magic and maps the code to a record index through the range table for that kind. It
 * then reads the eight-byte record of offset and size that follows the magic, and moves the
 * underlying file to the start of the entry. Read, Seek, Tell and GetSize then work relative to
 * the entry, so an image decoder can read it as a whole file. Open and Close do nothing, and each
 * OpenGlyph call creates a new underlying file. Whether an "rft3" file uses UTF-8 codes is cached
 * by name for the process.
 */
#include "classes/common/font/CRenderedFontFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/ini/CIni.h"

namespace vordane {

namespace {

struct CodeRange {
    uint16_t first;
    uint16_t last;
};

// The Shift_JIS ranges; "rft0" lacks 0x8140, the full-width space.
const CodeRange kRft0Ranges[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
const CodeRange kRft1Ranges[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// "rft3" adds code 0, the font's description, in front.
const CodeRange kRft3ShiftJisRanges[] = {{0x00, 0x00},     {0x21, 0x7E},     {0xA1, 0xDF},
                                         {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
const CodeRange kRft3Utf8Ranges[] = {{0x00, 0x00}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};

// Records are numbered consecutively across the ranges. In kRft0Ranges, code 0xA1 comes after the
// 94 codes 0x21 to 0x7E, so it is index 94, and 0x8141 is 94 + 63 = 157. Codes in no range, such
// as 0x80, give -1.
template<size_t N>
int32_t RecordIndex(const CodeRange (&ranges)[N], uint16_t code)
{
    int32_t base = 0;
    for (const CodeRange& range : ranges) {
        if (code >= range.first && code <= range.last) {
            return base + (code - range.first);
        }
        base += range.last - range.first + 1;
    }
    return -1;
}

// Whether an "rft3" file holds UTF-8 codes, by file name: read once and kept for the run.
std::unordered_map<std::string, bool>& Utf8Files()
{
    static std::unordered_map<std::string, bool> files;
    return files;
}

// Record fields are little-endian.
uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

CRenderedFontFile::CRenderedFontFile(const std::shared_ptr<CFileFactory>& factory)
    : m_factory(factory)
    , m_offset(0)
    , m_size(0)
    , m_kind(0)
    , m_color32(false)
{
}

CRenderedFontFile::~CRenderedFontFile() = default;

// The clone is a fresh view with no entry open, and the flag is ignored.
CFile* CRenderedFontFile::Clone(bool) const
{
    return new CRenderedFontFile(m_factory);
}

bool CRenderedFontFile::Open(const char*)
{
    return true;
}

int64_t CRenderedFontFile::EntryEnd() const
{
    return int64_t(m_offset) + int64_t(m_size);
}

uint32_t CRenderedFontFile::Read(void* buffer, uint32_t size)
{
    if (!m_file || buffer == nullptr) {
        return 0;
    }
    const int64_t position = m_file->Tell();
    // No bytes are read while the underlying position is outside the entry, and reads stop at the
    // entry's end.
    if (position < int64_t(m_offset) || position > EntryEnd()) {
        return 0;
    }
    const int64_t remaining = EntryEnd() - position;
    return m_file->Read(buffer, uint32_t(std::min<int64_t>(size, remaining)));
}

int32_t CRenderedFontFile::Seek(int32_t offset, int32_t origin)
{
    if (!m_file) {
        return -1;
    }
    int64_t target;
    switch (origin) {
    // Origins follow SEEK_SET, SEEK_CUR and SEEK_END: 0 counts from the entry start and 2 from its
    // end.
    case 0:
        target = int64_t(m_offset) + offset;
        break;
    case 2:
        target = EntryEnd() + offset;
        break;
    case 1: {
        // A relative move must not leave the entry: a decoder stepping outside it is reading
        // another character's bytes.
        const int32_t position = m_file->Tell();
        if (position < 0) {
            return -1;
        }
        target = int64_t(position) + offset;
        if (target < int64_t(m_offset) || target > EntryEnd()) {
            return -1;
        }
        break;
    }
    default:
        return -1;
    }
    // The underlying Seek takes an absolute 32-bit position.
    if (target < 0 || target > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return m_file->Seek(int32_t(target), 0);
}

int32_t CRenderedFontFile::Tell()
{
    if (!m_file) {
        return -1;
    }
    const int64_t position = m_file->Tell();
    if (position < int64_t(m_offset) || position > EntryEnd()) {
        return -1;
    }
    // With the entry at offset 960 and the underlying file at 1000, this returns 40.
    return int32_t(position - int64_t(m_offset));
}

int32_t CRenderedFontFile::GetSize()
{
    // OpenGlyph keeps entries inside the file, whose size fits 32 bits.
    return int32_t(m_size);
}

int32_t CRenderedFontFile::Close()
{
    return -1;
}

std::string CRenderedFontFile::GetName() const
{
    return m_file ? m_file->GetName() : std::string();
}

int32_t CRenderedFontFile::GetKind() const
{
    return m_kind;
}

bool CRenderedFontFile::IsColor32() const
{
    return m_color32;
}

// Clears the entry and returns true, so callers can return Fail() directly.
bool CRenderedFontFile::Fail()
{
    m_file.reset();
    m_offset = 0;
    m_size = 0;
    return true;
}

bool CRenderedFontFile::ReadRecord(int32_t index, uint32_t& offset, uint32_t& size)
{
    uint8_t record[8];
    // The record for index i starts at byte 4 + 8 * i, just after the magic; index 2, for
    // instance, starts at byte 20.
    if (m_file->Seek(4 + 8 * index, 0) != 0 || m_file->Read(record, sizeof record) != sizeof record) {
        return true;
    }
    offset = ReadU32(record);
    size = ReadU32(record + 4);
    const int32_t fileSize = m_file->GetSize();
    // The 64-bit sum cannot wrap, so an entry that runs past the end of the file is rejected.
    return fileSize < 0 || uint64_t(offset) + uint64_t(size) > uint64_t(fileSize);
}

bool CRenderedFontFile::ReadCharsetIsUtf8(bool& utf8)
{
    uint32_t offset = 0;
    uint32_t size = 0;
    // In "rft3" files, record 0 is the font's description.
    if (ReadRecord(0, offset, size) || m_file->Seek(int32_t(offset), 0) != 0) {
        return true;
    }
    // The size lies within the file, so the buffer is no larger than the file itself.
    std::vector<char> text(size_t(size) + 1, '\0');
    if (m_file->Read(text.data(), size) != size) {
        return true;
    }
    CIni ini;
    ini.Parse(text.data());
    // Only the exact value "UTF-8" selects the UTF-8 ranges.
    utf8 = ini.GetString("FONT", "CHARSET") == "UTF-8";
    return false;
}

bool CRenderedFontFile::OpenGlyph(const std::string& name, uint16_t code)
{
    m_offset = 0;
    m_size = 0;
    m_color32 = false;
    // Any previous entry is dropped, and each call starts from a new file.
    m_file = m_factory ? m_factory->Create() : nullptr;
    if (!m_file) {
        return Fail();
    }
    // The name is tried as given and then with ".rft" appended, and only fails when both fail.
    if (m_file->Open(name.c_str()) && m_file->Open((name + ".rft").c_str())) {
        return Fail();
    }
    char magic[4];
    if (m_file->Read(magic, sizeof magic) != sizeof magic) {
        return Fail();
    }
    int32_t index;
    if (std::memcmp(magic, "rft0", 4) == 0) {
        m_kind = 0;
        index = RecordIndex(kRft0Ranges, code);
    } else if (std::memcmp(magic, "rft1", 4) == 0 || std::memcmp(magic, "rft2", 4) == 0) {
        m_kind = 1;
        // "rft2" has the "rft1" layout with 32-bit colour images.
        m_color32 = magic[3] == '2';
        index = RecordIndex(kRft1Ranges, code);
    } else if (std::memcmp(magic, "rft3", 4) == 0) {
        m_kind = 3;
        auto& files = Utf8Files();
        auto known = files.find(name);
        bool utf8 = false;
        if (known != files.end()) {
            utf8 = known->second;
        } else if (ReadCharsetIsUtf8(utf8)) {
            return Fail();
        } else {
            files.emplace(name, utf8);
        }
        index = utf8 ? RecordIndex(kRft3Utf8Ranges, code) : RecordIndex(kRft3ShiftJisRanges, code);
    } else {
        return Fail();
    }
    uint32_t offset = 0;
    uint32_t size = 0;
    if (index < 0 || ReadRecord(index, offset, size)) {
        return Fail();
    }
    m_offset = offset;
    m_size = size;
    // Moves the underlying file to the entry start, so reads begin at the entry's first byte.
    if (Seek(0, 0) != 0) {
        return Fail();
    }
    return false;
}

} // namespace vordane
