/*
 * Pins the exact bytes CSerializer writes. An archive opens with an index count and (id, offset)
 * word pairs, with offsets counting from the archive's first byte, then holds the values in the
 * order written. AnonymousBytes strips the zero count that anonymous writes still produce. Scalars
 * are stored little-endian, strings and containers as a four-byte count followed by their items,
 * and records as a length then a whole nested archive. Later tests cover empty input, repeated ids
 * and layouts built by hand.
 */
#include "tests/archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace vordane {
namespace {

using namespace archive_test;

enum EColour { kRed = 0x10, kBlue = 0x7FFFFFFF };

// The stored bytes of an indexed archive that holds only anonymous values: an index count of 0
// followed by the values.
Bytes AnonymousBytes(const std::function<void(CSerializer&)>& write)
{
    CSerializer archive;
    write(archive);
    Bytes bytes = ToBytes(archive.GetBuffer());
    // Anonymous writes still begin with the index count, which must be zero; cutting it off lets
    // each expected row list only value bytes.
    EXPECT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{ 0, 0, 0, 0 }));
    return Bytes(bytes.begin() + 4, bytes.end());
}

TEST(CSerializerFormatTest, OneNamedFieldIsIndexThenValue)
{
    CSerializer archive;
    archive.Write(int32_t(5), 7);
    // Index count 1, id 7 at offset 12 just past the index, then the value 5.
    EXPECT_EQ(ToBytes(archive.GetBuffer()),
              (Bytes{ 1, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0 }));
}

TEST(CSerializerFormatTest, EachValueKindHasItsExactBytes)
{
    struct Case {
        const char* name;
        std::function<void(CSerializer&)> write;
        Bytes expected;
    };
    // Floats keep their IEEE bit patterns, enumerations take four bytes, pairs are their two
    // halves with no count, and sets and maps go in key order, so the set written as 'b', 'a'
    // stores 'a' first.
    const Case cases[] = {
        { "bool", [](CSerializer& a) { a.Write(true); a.Write(false); }, { 1, 0 } },
        { "char", [](CSerializer& a) { a.Write('A'); a.Write(uint8_t(0xFF)); }, { 0x41, 0xFF } },
        { "int32 little-endian", [](CSerializer& a) { a.Write(int32_t(0x01020304)); }, { 4, 3, 2, 1 } },
        { "negative int32", [](CSerializer& a) { a.Write(int32_t(-2)); }, { 0xFE, 0xFF, 0xFF, 0xFF } },
        { "INT_MIN", [](CSerializer& a) { a.Write(int32_t(INT32_MIN)); }, { 0, 0, 0, 0x80 } },
        { "uint32", [](CSerializer& a) { a.Write(uint32_t(0xFFFFFFFEu)); }, { 0xFE, 0xFF, 0xFF, 0xFF } },
        { "enumeration", [](CSerializer& a) { a.Write(kRed); }, { 0x10, 0, 0, 0 } },
        { "float", [](CSerializer& a) { a.Write(1.0f); a.Write(-2.5f); }, { 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0xC0 } },
        { "string", [](CSerializer& a) { a.WriteString("ab"); }, { 2, 0, 0, 0, 'a', 'b' } },
        { "empty string", [](CSerializer& a) { a.Write(std::string()); }, { 0, 0, 0, 0 } },
        { "pair", [](CSerializer& a) { a.Write(std::make_pair(int32_t(1), uint8_t(2))); }, { 1, 0, 0, 0, 2 } },
        { "vector", [](CSerializer& a) { a.Write(std::vector<int32_t>{ 1, 2 }); },
          { 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0 } },
        { "set of char", [](CSerializer& a) { a.Write(std::set<char>{ 'b', 'a' }); }, { 2, 0, 0, 0, 'a', 'b' } },
        { "map of strings", [](CSerializer& a) { a.Write(std::map<std::string, std::string>{ { "k", "v" } }); },
          { 1, 0, 0, 0, 1, 0, 0, 0, 'k', 1, 0, 0, 0, 'v' } },
        { "map of int to set", [](CSerializer& a) { a.Write(std::map<int32_t, std::set<int32_t>>{ { 3, { 4 } } }); },
          { 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0 } },
        { "nested containers inline", [](CSerializer& a) { a.Write(std::deque<std::vector<uint8_t>>{ { 7 }, {} }); },
          { 2, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0 } },
        // A record of anonymous fields: length, then its own empty index and the values.
        { "anonymous record", [](CSerializer& a) {
              // The record's length 17 is 4 for its empty index count, 5 for the string "p" and 8
              // for the two words.
              CEntryRecord entry;
              entry.path = "p";
              entry.offset = 0x10;
              entry.size = 0x20;
              a.Write(entry);
          },
          { 17, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'p', 0x10, 0, 0, 0, 0x20, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnonymousBytes(c.write), c.expected) << c.name;
    }
}

TEST(CSerializerFormatTest, NestedRecordIsASubArchiveWithItsOwnIndex)
{
    CSerializer archive;
    archive.Write(CPointRecord(1, -1, "n"), 2);
    Bytes inner;
    AppendWord(inner, 3);
    // Index entries are in no particular order: compare the inner index as a set of pairs.
    Bytes bytes = ToBytes(archive.GetBuffer());
    // 41 bytes: inner count 4, three index entries of 8, the ints 1 and -1 at 4 each, and the
    // string "n" as 5.
    const uint32_t innerLength = 4 + 3 * 8 + 4 + 4 + 5;
    Bytes head;
    AppendWord(head, 1);
    AppendWord(head, 2);
    AppendWord(head, 12);
    AppendWord(head, innerLength);
    ASSERT_EQ(bytes.size(), head.size() + innerLength);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), head);

    Bytes child(bytes.begin() + 16, bytes.end());
    EXPECT_EQ(Bytes(child.begin(), child.begin() + 4), inner);
    std::map<uint32_t, uint32_t> index;
    for (size_t k = 0; k < 3; ++k) {
        auto word = [&](size_t at) {
            return uint32_t(child[at]) | uint32_t(child[at + 1]) << 8 | uint32_t(child[at + 2]) << 16
                | uint32_t(child[at + 3]) << 24;
        };
        // The k-th entry's id sits at 4 + 8k, after the inner count, and its offset 4 bytes later.
        index[word(4 + 8 * k)] = word(8 + 8 * k);
    }
    // The offsets count from the start of the record's own archive, index included.
    EXPECT_EQ(index, (std::map<uint32_t, uint32_t>{ { 1, 28 }, { 2, 32 }, { 3, 36 } }));
    // The values start at 28 = 4 + 3 * 8, right after the inner index, and follow in write order.
    EXPECT_EQ(Bytes(child.begin() + 28, child.end()),
              (Bytes{ 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'n' }));
}

TEST(CSerializerFormatTest, EmptyRecordIsALengthOfZero)
{
    struct CEmpty : ISerializable {
        void Save(CSerializer*) override {}
        void Load(CSerializer*) override {}
    } empty;
    CSerializer archive;
    archive.Write(empty, 4);
    // The outer index points at offset 12, where the value is just a length of 0; an empty record
    // stores not even its own index count.
    EXPECT_EQ(ToBytes(archive.GetBuffer()),
              (Bytes{ 1, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST(CSerializerFormatTest, NothingWrittenIsAnEmptyArchiveWithoutFields)
{
    CSerializer writer;
    // With nothing written there is no buffer at all, rather than an empty one.
    EXPECT_EQ(writer.GetBuffer(), nullptr);

    const std::shared_ptr<CMemory> empties[] = { nullptr, std::make_shared<CMemory>(0) };
    for (const auto& empty : empties) {
        CSerializer reader;
        // Both null and a zero-size buffer open without error as archives with no fields.
        EXPECT_FALSE(reader.Open(empty));
        int32_t value = 3;
        std::vector<int32_t> list = { 1 };
        EXPECT_TRUE(reader.Read(value, 1));
        EXPECT_TRUE(reader.Read(list, 2));
        EXPECT_EQ(value, 3);
        EXPECT_EQ(list, std::vector<int32_t>{ 1 });
        // An anonymous read finds no data: a scalar keeps its value, a container is emptied.
        EXPECT_TRUE(reader.Read(value));
        EXPECT_TRUE(reader.Read(list));
        EXPECT_EQ(value, 3);
        EXPECT_TRUE(list.empty());
    }
}

TEST(CSerializerFormatTest, RewrittenIdStoresBothValuesAndReadsTheSecond)
{
    CSerializer writer;
    writer.Write(int32_t(10), 3);
    writer.Write(int32_t(20), 3);
    auto buffer = writer.GetBuffer();
    // The second value's offset 16 is past the 12-byte index and the first 4-byte value; the index
    // keeps only the later offset, though both values stay in the bytes.
    EXPECT_EQ(ToBytes(buffer), (Bytes{ 1, 0, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0 }));

    CSerializer reader;
    ASSERT_FALSE(reader.Open(buffer));
    int32_t value = 0;
    EXPECT_FALSE(reader.Read(value, 3));
    EXPECT_EQ(value, 20);
}

TEST(CSerializerFormatTest, StoredIndexWithDuplicateIdKeepsTheFirstOffset)
{
    Bytes bytes;
    AppendWord(bytes, 2);
    AppendWord(bytes, 6);
    AppendWord(bytes, 20);
    AppendWord(bytes, 6);
    AppendWord(bytes, 24);
    AppendWord(bytes, 111);
    AppendWord(bytes, 222);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(ToMemory(bytes)));
    int32_t value = 0;
    // Two entries both name id 6, pointing at 20 and 24; the reader keeps the first, so 111 is
    // read.
    EXPECT_FALSE(reader.Read(value, 6));
    EXPECT_EQ(value, 111);
}

// The pack index layouts: an indexed archive with an empty index and one anonymous map.
TEST(CSerializerFormatTest, ReadsPackIndexMapsStoredByAnotherWriter)
{
    Bytes withRecords;
    AppendWord(withRecords, 0);
    AppendWord(withRecords, 1);
    AppendString(withRecords, "a.png");
    Bytes record;
    AppendWord(record, 0);
    AppendString(record, "ignored");
    AppendWord(record, 0x1000);
    AppendWord(record, 0x20);
    // After the empty index and map count 1 come the key, then the value's length and body: its
    // own empty index, a path string and two words.
    AppendWord(withRecords, static_cast<uint32_t>(record.size()));
    withRecords.insert(withRecords.end(), record.begin(), record.end());

    CSerializer reader;
    ASSERT_FALSE(reader.Open(ToMemory(withRecords)));
    std::unordered_map<std::string, CEntryRecord> entries;
    // An unordered_map reads from the same count-then-pairs layout as a map.
    EXPECT_FALSE(reader.Read(entries));
    ASSERT_EQ(entries.count("a.png"), 1u);
    EXPECT_EQ(entries["a.png"].path, "ignored");
    EXPECT_EQ(entries["a.png"].offset, 0x1000u);
    EXPECT_EQ(entries["a.png"].size, 0x20u);

    Bytes withPairs;
    AppendWord(withPairs, 0);
    AppendWord(withPairs, 2);
    AppendString(withPairs, "x");
    AppendWord(withPairs, 5);
    AppendWord(withPairs, 6);
    AppendString(withPairs, "y\\z");
    AppendWord(withPairs, 7);
    AppendWord(withPairs, 8);
    // Here each value is a pair of bare words with no length, and reopening the same reader
    // replaces its previous archive.
    ASSERT_FALSE(reader.Open(ToMemory(withPairs)));
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> offsets;
    EXPECT_FALSE(reader.Read(offsets));
    EXPECT_EQ(offsets, (std::unordered_map<std::string, std::pair<uint32_t, uint32_t>>{
                           { "x", { 5, 6 } }, { "y\\z", { 7, 8 } } }));
}

} // namespace
} // namespace vordane
