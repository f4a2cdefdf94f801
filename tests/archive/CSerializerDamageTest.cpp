/*
 * Feeds CSerializer archives that are damaged by hand, cut short at every length or overwritten at
 * random, and checks that each read either gives back what was written or reports failure. Open
 * and every Read return true on failure, so EXPECT_TRUE on a read demands a refusal. OneField and
 * Words build raw archives word by word through AppendWord. WriteSequence and ReadSequence pair up
 * so that a truncated archive of anonymous values must read as a prefix of what was written.
 */
#include "tests/archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace vordane {
namespace {

using namespace archive_test;

// An archive whose single field 1 holds the given value bytes.
Bytes OneField(const Bytes& value)
{
    Bytes bytes;
    // Index of one entry: count 1, then id 1 at offset 12, which is just past these three words,
    // so the value follows the index directly.
    AppendWord(bytes, 1);
    AppendWord(bytes, 1);
    AppendWord(bytes, 12);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// Appends each word through AppendWord, then the tail bytes unchanged, for archives whose counts
// and lengths are set by hand.
Bytes Words(std::initializer_list<uint32_t> words, const Bytes& tail = {})
{
    Bytes bytes;
    for (uint32_t word : words) {
        AppendWord(bytes, word);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST(CSerializerDamageTest, DamagedIndexIsRefusedAndLeavesNoFields)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // With one entry the index ends at byte 12, so in a 16-byte archive offset 16 is the end and
    // offset 4 falls inside the index; in the last row the first entry at 20 is sound and only the
    // second is broken.
    const Case cases[] = {
        { "shorter than a count", { 1, 0 } },
        { "count beyond the bytes", Words({ 0xFFFFFFFFu, 1, 12 }) },
        { "entry cut short", Words({ 1, 1 }) },
        { "offset past the end", Words({ 1, 1, 99, 5 }) },
        { "offset at the very end", Words({ 1, 1, 16, 5 }) },
        { "offset inside the index", Words({ 1, 1, 4, 5 }) },
        { "huge offset", Words({ 1, 1, 0x80000000u, 5 }) },
        { "second entry damaged", Words({ 2, 1, 20, 2, 0xFFFFFFF0u, 5 }) },
    };
    for (const Case& c : cases) {
        CSerializer reader;
        EXPECT_TRUE(reader.Open(ToMemory(c.bytes))) << c.name;
        int32_t value = -1;
        // The index is refused as a whole, so neither a named nor an anonymous read finds data and
        // value keeps -1.
        EXPECT_TRUE(reader.Read(value, 1)) << c.name;
        EXPECT_TRUE(reader.Read(value)) << c.name;
        EXPECT_EQ(value, -1) << c.name;
    }
}

TEST(CSerializerDamageTest, LengthsAndCountsBeyondTheRemainingBytesAreRefused)
{
    struct Case {
        const char* name;
        Bytes value;
        std::function<bool(CSerializer&)> read;
    };
    const Case cases[] = {
        { "scalar cut short", { 5, 0, 0 }, [](CSerializer& a) {
              int32_t value = 7;
              // Three bytes cannot hold a four-byte int32, so the read fails and the old value
              // stays.
              bool failed = a.Read(value, 1);
              EXPECT_EQ(value, 7);
              return failed;
          } },
        { "string length beyond the data", Words({ 10 }, { 'a', 'b', 'c' }), [](CSerializer& a) {
              std::string text = "old";
              bool failed = a.ReadString(text, 1);
              // A failed string read empties the string, unlike a failed scalar read, which keeps
              // its value.
              EXPECT_EQ(text, "");
              return failed;
          } },
        { "huge string length", Words({ 0xFFFFFFF0u }), [](CSerializer& a) {
              std::string text;
              bool failed = a.ReadString(text, 1);
              EXPECT_EQ(text, "");
              return failed;
          } },
        { "huge count of integers", Words({ 0x40000000u, 1 }), [](CSerializer& a) {
              std::vector<int32_t> list = { 1 };
              // 0x40000000 four-byte integers would need 4 GiB while only four bytes follow the
              // count, so the count is refused and the list cleared.
              bool failed = a.Read(list, 1);
              EXPECT_TRUE(list.empty());
              return failed;
          } },
        { "count of strings above bytes / 4", Words({ 3, 0, 0 }), [](CSerializer& a) {
              std::vector<std::string> list;
              // Each string needs at least its four-byte length, so three strings need 12 bytes
              // where only 8 follow the count.
              bool failed = a.Read(list, 1);
              EXPECT_TRUE(list.empty());
              return failed;
          } },
        { "huge count of map entries", Words({ 0x7FFFFFFFu }), [](CSerializer& a) {
              std::map<std::string, std::string> map = { { "a", "b" } };
              bool failed = a.Read(map, 1);
              EXPECT_TRUE(map.empty());
              return failed;
          } },
        { "huge count of records", Words({ 0xFFFFFFFFu, 0 }), [](CSerializer& a) {
              std::deque<CPointRecord*> list;
              bool failed = a.Read(list, 1);
              EXPECT_TRUE(list.empty());
              return failed;
          } },
        { "huge record length", Words({ 0xFFFFFFFFu, 0 }), [](CSerializer& a) {
              CPointRecord record(1, 2, "r");
              // The length word claims far more than the four bytes after it, so the record keeps
              // all its values.
              bool failed = a.Read(record, 1);
              EXPECT_EQ(record, CPointRecord(1, 2, "r"));
              return failed;
          } },
        { "record with a damaged index", Words({ 8, 5, 0 }), [](CSerializer& a) {
              CPointRecord record(1, 2, "r");
              // The record's eight bytes hold an inner index claiming five entries, or 40 bytes,
              // so the inner archive is refused and the record is untouched.
              bool failed = a.Read(record, 1);
              EXPECT_EQ(record, CPointRecord(1, 2, "r"));
              return failed;
          } },
        { "pointer to a record cut short", Words({ 40, 0 }), [](CSerializer& a) {
              std::shared_ptr<CPointRecord> pointer;
              // The record behind the pointer claims 40 bytes with four left, so no object is kept
              // and the pointer stays null.
              bool failed = a.Read(pointer, 1);
              EXPECT_EQ(pointer, nullptr);
              return failed;
          } },
        { "second element damaged", Words({ 2, 4, 0, 9 }), [](CSerializer& a) {
              std::vector<CPointRecord*> list;
              // The first element is a four-byte record holding only an empty index count; the
              // second claims nine bytes where none remain.
              bool failed = a.Read(list, 1);
              // The element read before the damage is kept (and owned by the caller).
              EXPECT_EQ(list.size(), 1u);
              for (CPointRecord* element : list) {
                  delete element;
              }
              return failed;
          } },
        { "pair cut in its second half", Words({ 3 }, { 1 }), [](CSerializer& a) {
              std::pair<int32_t, int32_t> pair = { 8, 8 };
              bool failed = a.Read(pair, 1);
              // The first half, 3, is whole but the second has one byte; both halves keep 8, so
              // the pair is assigned only once both halves read.
              EXPECT_EQ(pair, std::make_pair(8, 8));
              return failed;
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSerializer reader;
        // Open succeeds because only the value is damaged, never the index.
        ASSERT_FALSE(reader.Open(ToMemory(OneField(c.value))));
        EXPECT_TRUE(c.read(reader));
    }
}

// The values written, in order, into an archive of anonymous values.
void WriteSequence(CSerializer& a)
{
    a.Write(uint8_t(0xAB));
    a.Write(int32_t(-5));
    a.WriteString("hello");
    a.Write(std::vector<std::string>{ "p", "qq" });
    // The record goes out length-first, so a cut anywhere inside it fails the record as a whole.
    a.Write(CPointRecord(1, 2, "three"));
    a.Write(std::map<int32_t, std::set<int32_t>>{ { 1, { 2, 3 } } });
    a.Write(true);
}

// Reads them back; a read that succeeds must give the written value, and once one fails no
// later one may succeed. Returns how many succeeded.
int ReadSequence(CSerializer& a)
{
    int good = 0;
    bool failedBefore = false;
    auto check = [&](bool failed, bool equal) {
        if (!failed) {
            EXPECT_FALSE(failedBefore) << "read after damage at value " << good;
            EXPECT_TRUE(equal) << "value " << good;
            ++good;
        }
        // Once any read fails, every later success counts as an error; good counts successes in
        // order, so the messages name the value that went wrong.
        failedBefore = failedBefore || failed;
    };
    bool failed;
    uint8_t byte = 0;
    failed = a.Read(byte);
    check(failed, byte == 0xAB);
    int32_t number = 0;
    failed = a.Read(number);
    check(failed, number == -5);
    std::string text;
    failed = a.ReadString(text);
    check(failed, text == "hello");
    std::vector<std::string> list;
    failed = a.Read(list);
    check(failed, list == std::vector<std::string>{ "p", "qq" });
    CPointRecord point;
    failed = a.Read(point);
    check(failed, point == CPointRecord(1, 2, "three"));
    std::map<int32_t, std::set<int32_t>> keys;
    failed = a.Read(keys);
    check(failed, keys == std::map<int32_t, std::set<int32_t>>{ { 1, { 2, 3 } } });
    bool flag = false;
    failed = a.Read(flag);
    check(failed, flag);
    return good;
}

TEST(CSerializerDamageTest, EveryTruncationReadsAPrefixOfTheValues)
{
    CSerializer writer;
    WriteSequence(writer);
    Bytes whole = ToBytes(writer.GetBuffer());
    {
        CSerializer reader;
        ASSERT_FALSE(reader.Open(ToMemory(whole)));
        ASSERT_EQ(ReadSequence(reader), 7);
    }
    int previous = 0;
    // Lengths start at 4 so the anonymous index count is whole; each longer cut may keep as many
    // values or more, but never all seven.
    for (size_t length = 4; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        CSerializer reader;
        ASSERT_FALSE(reader.Open(ToMemory(Bytes(whole.begin(), whole.begin() + length))));
        int good = ReadSequence(reader);
        EXPECT_LT(good, 7);
        EXPECT_GE(good, previous);
        previous = good;
    }
}

TEST(CSerializerDamageTest, EveryTruncationOfANamedArchiveIsRefusedCleanly)
{
    CSerializer writer;
    writer.Write(CPointRecord(1, 2, "three"), 1);
    writer.Write(std::vector<int32_t>{ 1, 2, 3 }, 2);
    writer.WriteString("text", 3);
    Bytes whole = ToBytes(writer.GetBuffer());
    for (size_t length = 1; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        CSerializer reader;
        // Open's result is ignored because short cuts damage the index; any cut drops at least the
        // final byte, so at least one of the three reads must fail.
        reader.Open(ToMemory(Bytes(whole.begin(), whole.begin() + length)));
        CPointRecord point;
        std::vector<int32_t> list;
        std::string text;
        bool failed = reader.Read(point, 1);
        failed = reader.Read(list, 2) || failed;
        failed = reader.ReadString(text, 3) || failed;
        EXPECT_TRUE(failed);
    }
}

// Random byte damage and planted huge counts must never crash, hang or allocate without bound.
TEST(CSerializerDamageTest, RandomDamageNeverCrashes)
{
    CSerializer writer;
    for (int32_t id = 1; id <= 4; ++id) {
        // Four ids each hold a map of deques of records, and ids 11 to 14 a list of string lists,
        // giving nested counts and lengths to corrupt.
        writer.Write(std::map<std::string, std::deque<CPointRecord>>{
                         { "k", { CPointRecord(id, -id, "n"), CPointRecord() } } },
                     id);
        writer.Write(std::vector<std::vector<std::string>>{ { "a", "b" }, {} }, id + 10);
    }
    const Bytes whole = ToBytes(writer.GetBuffer());
    // A fixed seed damages the same bytes on every run, so a crash can be repeated.
    std::mt19937 random(12345);
    const uint32_t planted[] = { 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u };
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = whole;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Keeping the position four short of the end lets all four bytes of a planted word
            // fit.
            size_t at = random() % (damaged.size() - 4);
            if (random() % 2) {
                damaged[at] = static_cast<uint8_t>(random());
            } else {
                uint32_t word = planted[random() % 4];
                for (int b = 0; b < 4; ++b) {
                    damaged[at + b] = static_cast<uint8_t>(word >> (8 * b));
                }
            }
        }
        CSerializer reader;
        // Results are ignored; each round passes if Open and all eight reads return.
        reader.Open(ToMemory(damaged));
        for (int32_t id = 1; id <= 4; ++id) {
            std::map<std::string, std::deque<CPointRecord>> map;
            std::vector<std::vector<std::string>> lists;
            reader.Read(map, id);
            reader.Read(lists, id + 10);
        }
    }
}

} // namespace
} // namespace vordane
