/*
 * Checks how CRenderedFontFile maps a character code to one record of an .rft file and then acts
 * as a read-only file limited to that record's bytes. Test files are laid out by hand so each case
 * controls the exact bytes: a four-byte magic, a directory of little-endian offset/size pairs,
 * then the entry data. OpenGlyph returns true on failure. After a success, GetSize, Read, Seek and
 * Tell all count from the start of the chosen entry. The cases cover the code ranges of each
 * magic, the second .rft suffix, the once-per-name charset of rft3 files and damaged directories.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CRenderedFontFile.h"
#include "tests/font/FontFixtures.h"

namespace vordane {
namespace {

using test::TempDir;

// Appends value as four bytes, lowest byte first, which is the byte order used for both directory
// fields.
void PutU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(char(value >> shift));
    }
}

// A file laid out by hand: the magic, `count` records, then the given entries in index order.
std::string HandMadeRft(const std::string& magic, int32_t count, const std::map<int32_t, std::string>& entries)
{
    std::string directory;
    std::string data;
    // Entry data starts right after the magic and the directory of 8-byte records; with count
    // 13180 the first entry sits at offset 4 + 8 * 13180 = 105444.
    uint32_t next = uint32_t(4 + 8 * count);
    for (int32_t index = 0; index < count; ++index) {
        auto entry = entries.find(index);
        // Indices without an entry get offset 0 and size 0, the empty record.
        if (entry == entries.end()) {
            PutU32(directory, 0);
            PutU32(directory, 0);
            continue;
        }
        PutU32(directory, next);
        PutU32(directory, uint32_t(entry->second.size()));
        // Entries are appended in index order, matching the running offsets written into the
        // directory.
        data += entry->second;
        next += uint32_t(entry->second.size());
    }
    return magic + directory + data;
}

// Reads the opened entry in one call sized by GetSize, then trims to the count Read reports, so a
// short read shows up as a shorter string.
std::string ReadEntry(CRenderedFontFile& view)
{
    std::string bytes(size_t(view.GetSize()), '\0');
    bytes.resize(view.Read(bytes.data(), uint32_t(bytes.size())));
    return bytes;
}

// One lookup: a file with the given magic and record count, the code asked for and the record
// index it must resolve to. utf8 only matters for rft3, whose description in record 0 chooses the
// ranges.
struct RecordCase {
    const char* magic;
    bool utf8;
    int32_t count;
    uint16_t code;
    int32_t index; // -1: the code has no record
};

class RenderedFontFileRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RenderedFontFileRecords, CodeFindsItsRecordOrNone)
{
    const RecordCase& c = GetParam();
    TempDir dir;
    std::map<int32_t, std::string> entries;
    if (std::strcmp(c.magic, "rft3") == 0) {
        entries[0] = c.utf8 ? "[FONT]\nCHARSET=UTF-8\n" : "[FONT]\nCHARSET=SJIS\n";
    }
    // Every other record points at its own index, so a wrong record shows which one was read.
    for (int32_t index : {c.index - 1, c.index, c.index + 1}) {
        // Record 0 of an rft3 file keeps its description, so a neighbour that lands on it is not
        // overwritten.
        if (index >= 0 && index < c.count && entries.count(index) == 0) {
            entries[index] = "entry " + std::to_string(index);
        }
    }
    const std::string path = dir.Write("f.rft", HandMadeRft(c.magic, c.count, entries));

    CRenderedFontFile view(std::make_shared<CFileFactory>());
    const bool failed = view.OpenGlyph(path, c.code);
    // An unmapped code must fail even though neighbouring records hold data.
    if (c.index < 0) {
        EXPECT_TRUE(failed);
        return;
    }
    ASSERT_FALSE(failed);
    EXPECT_EQ(ReadEntry(view), "entry " + std::to_string(c.index));
}

// Expected indices follow the spans RftBuilder lays out. For rft0, 0x21..0x7E and 0xA1..0xDF give
// 94 + 63 = 157 records and 0x8141..0x9FFC adds 7868, so 0xE040 lands on 7868 + 157. rft1 and rft2
// start that span at 0x8140, and rft3 shifts every index by one for its description. The spans are
// contiguous intervals, so 0x817F has a record. In UTF-8 mode 0x3042 is 1 + 94 + (0x3042 - 0x80) =
// 12321.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RenderedFontFileRecords,
    ::testing::Values(RecordCase{"rft0", false, 13179, 0x21, 0}, RecordCase{"rft0", false, 13179, 0xDF, 156},
                      RecordCase{"rft0", false, 13179, 0x8141, 157}, RecordCase{"rft0", false, 13179, 0x8140, -1},
                      RecordCase{"rft0", false, 13179, 0x20, -1}, RecordCase{"rft0", false, 13179, 0xA0, -1},
                      RecordCase{"rft0", false, 13179, 0xE040, 7868 + 157},
                      RecordCase{"rft1", false, 13180, 0x8140, 157}, RecordCase{"rft1", false, 13180, 0x817F, 157 + 0x3F},
                      RecordCase{"rft1", false, 13180, 0xF9FC, 13179}, RecordCase{"rft1", false, 13180, 0xA000, -1},
                      RecordCase{"rft2", false, 13180, 0x8140, 157},
                      RecordCase{"rft3", false, 13181, 0x21, 1}, RecordCase{"rft3", false, 13181, 0x8140, 158},
                      RecordCase{"rft3", true, 63455, 0x41, 33}, RecordCase{"rft3", true, 63455, 0x3042, 12321},
                      RecordCase{"rft3", true, 63455, 0xD800, -1}, RecordCase{"rft3", true, 63455, 0xE000, 55263},
                      RecordCase{"rft3", true, 63455, 0xFFFF, 63454}, RecordCase{"rft3", true, 63455, 0x7F, -1}));

TEST(RenderedFontFile, KindAndColourFollowTheMagic)
{
    TempDir dir;
    const struct {
        const char* magic;
        int32_t count;
        int32_t kind;
        bool color;
    } cases[] = {{"rft0", 13179, 0, false}, {"rft1", 13180, 1, false}, {"rft2", 13180, 1, true}, {"rft3", 13181, 3, false}};
    for (const auto& c : cases) {
        // 'A' is record 32 of the Shift_JIS kinds and 33 of "rft3", behind its description.
        const std::string path = dir.Write(std::string(c.magic) + ".rft",
                                           HandMadeRft(c.magic, c.count, {{0, "[FONT]\n"}, {32, "A"}, {33, "A"}}));
        CRenderedFontFile view(std::make_shared<CFileFactory>());
        ASSERT_FALSE(view.OpenGlyph(path, 0x41)) << c.magic;
        EXPECT_EQ(ReadEntry(view), "A") << c.magic;
        EXPECT_EQ(view.GetKind(), c.kind) << c.magic;
        EXPECT_EQ(view.IsColor32(), c.color) << c.magic;
    }
}

TEST(RenderedFontFile, NameWithoutTheFileTriesASecondRftSuffix)
{
    TempDir dir;
    dir.Write("abc_24.rft.rft", HandMadeRft("rft1", 13180, {{32, "A"}}));
    CRenderedFontFile view(std::make_shared<CFileFactory>());
    // Only the doubled suffix exists, so OpenGlyph must retry with .rft appended after the plain
    // name fails; a name with neither file still fails.
    ASSERT_FALSE(view.OpenGlyph(dir.PathOf("abc_24.rft"), 0x41));
    EXPECT_EQ(ReadEntry(view), "A");
    EXPECT_TRUE(view.OpenGlyph(dir.PathOf("missing_24.rft"), 0x41));
}

// Opens record 32 ('A') of an rft1 file whose neighbours 31 and 33 lie directly before and after
// it in the data, so any read or seek that escapes the entry would return their bytes.
class RenderedFontFileView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.Write("v.rft", HandMadeRft("rft1", 13180, {{31, "before"}, {32, "0123456789"}, {33, "after"}}));
        ASSERT_FALSE(m_view.OpenGlyph(m_path, 0x41));
    }

    TempDir m_dir;
    std::string m_path;
    CRenderedFontFile m_view{std::make_shared<CFileFactory>()};
};

TEST_F(RenderedFontFileView, ReadsStopAtTheEndOfTheEntry)
{
    EXPECT_EQ(m_view.GetSize(), 10);
    EXPECT_EQ(m_view.Tell(), 0);
    char buffer[32] = {};
    EXPECT_EQ(m_view.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Asking for 32 bytes returns only the 6 left in the 10-byte entry, never the first bytes of
    // "after".
    EXPECT_EQ(m_view.Read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(m_view.Tell(), 10);
    EXPECT_EQ(m_view.Read(buffer, sizeof buffer), 0u);
}

TEST_F(RenderedFontFileView, SeeksCountFromTheEntry)
{
    char byte = 0;
    // Origin 0 counts from the entry start, 2 from its end and 1 from the current position, and 0
    // means success. Seek(-1, 2) gives 10 - 1 = 9; after reading '9' the position is 10, so -10
    // relative returns to 0.
    EXPECT_EQ(m_view.Seek(2, 0), 0);
    EXPECT_EQ(m_view.Tell(), 2);
    EXPECT_EQ(m_view.Seek(-1, 2), 0);
    EXPECT_EQ(m_view.Tell(), 9);
    ASSERT_EQ(m_view.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, '9');
    EXPECT_EQ(m_view.Seek(-10, 1), 0);
    EXPECT_EQ(m_view.Tell(), 0);
    EXPECT_EQ(m_view.Seek(10, 1), 0);
    EXPECT_EQ(m_view.Tell(), 10);
}

TEST_F(RenderedFontFileView, RelativeSeekOutsideTheEntryFailsAndStays)
{
    ASSERT_EQ(m_view.Seek(5, 0), 0);
    // From position 5, +6 would reach 11 and -6 would reach -1, both outside 0..10, so both
    // relative seeks are refused and the position stays 5.
    EXPECT_NE(m_view.Seek(6, 1), 0);
    EXPECT_NE(m_view.Seek(-6, 1), 0);
    EXPECT_EQ(m_view.Tell(), 5);
    char buffer[8] = {};
    EXPECT_EQ(m_view.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "56");
}

TEST_F(RenderedFontFileView, OutsideTheEntryNothingIsRead)
{
    // An absolute seek may leave the entry, but the bytes of the neighbours stay out of reach.
    char buffer[8] = {};
    // The absolute seek to -3 succeeds, yet Tell reports -1 rather than the requested offset.
    ASSERT_EQ(m_view.Seek(-3, 0), 0);
    EXPECT_EQ(m_view.Tell(), -1);
    EXPECT_EQ(m_view.Read(buffer, sizeof buffer), 0u);
    // One past the end (11) is reported the same way, and Read returns nothing instead of the
    // first byte of "after".
    ASSERT_EQ(m_view.Seek(1, 2), 0);
    EXPECT_EQ(m_view.Tell(), -1);
    EXPECT_EQ(m_view.Read(buffer, sizeof buffer), 0u);
}

TEST_F(RenderedFontFileView, OpenIsRefusedAndCloseChangesNothing)
{
    // Open on the view is refused (true) and Close reports -1; neither disturbs the entry already
    // opened through OpenGlyph.
    EXPECT_TRUE(m_view.Open(m_path.c_str()));
    EXPECT_EQ(m_view.Close(), -1);
    EXPECT_EQ(ReadEntry(m_view), "0123456789");
    EXPECT_EQ(m_view.GetName(), m_path);
}

TEST(RenderedFontFile, CharsetOfAnRft3FileIsReadOncePerName)
{
    TempDir dir;
    // The UTF-8 ranges put 0x3042 at record 12321.
    const std::string path = dir.Write("u.rft", HandMadeRft("rft3", 63455, {{0, "[FONT]\nCHARSET=UTF-8\n"}, {12321, "a"}}));
    CRenderedFontFile view(std::make_shared<CFileFactory>());
    ASSERT_FALSE(view.OpenGlyph(path, 0x3042));
    EXPECT_EQ(ReadEntry(view), "a");

    // The same name now holds a Shift_JIS file; the UTF-8 ranges read first stay in force.
    dir.Write("u.rft", HandMadeRft("rft3", 13181, {{0, "[FONT]\nCHARSET=SJIS\n"}, {12321, "still utf-8"}}));
    // Under Shift_JIS ranges 0x3042 would have no record at all, so reading record 12321 of the
    // new 13181-record file shows the ranges read first were kept.
    ASSERT_FALSE(view.OpenGlyph(path, 0x3042));
    EXPECT_EQ(ReadEntry(view), "still utf-8");
}

TEST(RenderedFontFile, CharsetValueIsCaseSensitive)
{
    TempDir dir;
    // Lowercase utf-8 is not taken as UTF-8, so the Shift_JIS ranges apply and 0x8140 resolves to
    // record 158.
    const std::string path = dir.Write("l.rft", HandMadeRft("rft3", 13181, {{0, "[FONT]\nCHARSET=utf-8\n"}, {158, "sjis"}}));
    CRenderedFontFile view(std::make_shared<CFileFactory>());
    ASSERT_FALSE(view.OpenGlyph(path, 0x8140));
    EXPECT_EQ(ReadEntry(view), "sjis");
}

// Damaged files: every one fails to open the glyph, none crashes or reads past the file.
TEST(RenderedFontFile, DamagedFilesFailCleanly)
{
    TempDir dir;
    const std::string valid = HandMadeRft("rft1", 13180, {{32, "glyph"}});
    // Record 32 is the one for 'A'; its 8 bytes begin at 4 + 8 * 32 = 260.
    const uint32_t recordAt = 4 + 8 * 32;
    const uint32_t fileSize = uint32_t(valid.size());
    // Copies the valid file and overwrites only record 32, leaving magic, directory length and
    // data untouched.
    auto withRecord = [&](uint32_t offset, uint32_t size) {
        std::string bytes = valid;
        std::string record;
        PutU32(record, offset);
        PutU32(record, size);
        bytes.replace(recordAt, 8, record);
        return bytes;
    };
    // Cases cut the file at each stage of parsing or point a record out of bounds. fileSize - 5 +
    // 6 ends one byte past the file. 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits. 0x80000000 is
    // negative as a signed 32-bit size. A size-0 entry starting past the end is refused too.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short magic", "rft"},
        {"unknown magic", "rftX" + valid.substr(4)},
        {"magic only", "rft1"},
        {"directory cut before the record", valid.substr(0, recordAt + 4)},
        {"entry starts past the end", withRecord(fileSize + 1, 0)},
        {"entry ends one byte past the end", withRecord(fileSize - 5, 6)},
        {"offset and size wrap around 32 bits", withRecord(0xFFFFFFF0u, 0x20)},
        {"size beyond 2 GiB", withRecord(4, 0x80000000u)},
        {"rft3 description outside the file", HandMadeRft("rft3", 13181, {}).replace(4, 8, std::string("\xF0\xFF\xFF\x7F\x10\0\0\0", 8))},
        {"rft3 cut inside the description record", std::string("rft3\x04\0\0\0", 8)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(std::string(c.name) + ".rft", c.bytes);
        CRenderedFontFile view(std::make_shared<CFileFactory>());
        EXPECT_TRUE(view.OpenGlyph(path, 0x41)) << c.name;
        // A failed open leaves the view empty: size 0 and no bytes read.
        EXPECT_EQ(view.GetSize(), 0) << c.name;
        char buffer[8];
        EXPECT_EQ(view.Read(buffer, sizeof buffer), 0u) << c.name;
    }
    // An entry that ends exactly at the end of the file is whole.
    CRenderedFontFile view(std::make_shared<CFileFactory>());
    // fileSize - 5 is where "glyph" already lies, so offset plus size equals the file size exactly
    // and must be accepted.
    ASSERT_FALSE(view.OpenGlyph(dir.Write("exact.rft", withRecord(fileSize - 5, 5)), 0x41));
    EXPECT_EQ(ReadEntry(view), "glyph");
}

} // namespace
} // namespace vordane
