/*
 * Round-trips values through CSerializer: a writer takes each value under an integer id, GetBuffer
 * yields the bytes, and a second serializer must Open those bytes before any Read. CEverything
 * holds one member of each value kind and moves them through Save and Load under matching ids; the
 * first test then compares every member. Later tests cover raw pointer elements, reads of ids
 * never written, reads in another order and Reset. Open and Read return false on success, and Read
 * returns true when its field is missing.
 */
#include "tests/archive/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

namespace vordane {
namespace {

using namespace archive_test;

// kFar is negative, so reading it back checks that the signed 32-bit underlying value keeps its
// sign.
enum class EMode : int32_t { kOff = 0, kOn = 1, kFar = -7 };

// One field of every value kind the engine stores, each under its own id.
struct CEverything : ISerializable {
    bool flag = false;
    char letter = 0;
    uint8_t byte = 0;
    int32_t minimum = 0;
    uint32_t maximum = 0;
    EMode mode = EMode::kOff;
    float ratio = 0;
    // Filled sets this to -0.0f, which compares equal to 0.0f, so the test checks it through Bits
    // rather than with ==.
    float negativeZero = 0;
    std::string text;
    // Filled puts an embedded NUL and a 0xFF byte in here; it goes through Write, while text goes
    // through WriteString.
    std::string binary;
    std::pair<int32_t, int32_t> range;
    std::vector<int32_t> numbers;
    std::deque<std::string> names;
    std::set<char> quotes;
    std::map<std::string, std::string> parameters;
    std::unordered_map<std::string, std::string> variables;
    std::map<int32_t, std::set<int32_t>> keys;
    std::vector<std::vector<int32_t>> grid;
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> spans;
    std::vector<CPointRecord> points;
    std::deque<std::deque<CPointRecord>> pages;
    std::deque<std::vector<CPointRecord>> blocks;
    std::map<std::string, CPointRecord> named;
    // Loaded elements are new objects: the test checks that the pointees are equal and the
    // pointers differ.
    std::vector<std::shared_ptr<CPointRecord>> shared;
    std::deque<std::unique_ptr<CPointRecord>> owned;
    CTreeRecord tree;
    // Empty when saved; the copy is given { 99 } before Load, so reading the empty field has to
    // clear it.
    std::vector<int32_t> empty;

    // Each member goes under its own id, 1 to 27, and Load must name the same id for each member,
    // because the reader finds fields by id.
    void Save(CSerializer* a) override
    {
        a->Write(flag, 1);
        a->Write(letter, 2);
        a->Write(byte, 3);
        a->Write(minimum, 4);
        a->Write(maximum, 5);
        a->Write(mode, 6);
        a->Write(ratio, 7);
        a->Write(negativeZero, 8);
        a->WriteString(text, 9);
        a->Write(binary, 10);
        a->Write(range, 11);
        a->Write(numbers, 12);
        a->Write(names, 13);
        a->Write(quotes, 14);
        a->Write(parameters, 15);
        a->Write(variables, 16);
        a->Write(keys, 17);
        a->Write(grid, 18);
        a->Write(spans, 19);
        a->Write(points, 20);
        a->Write(pages, 21);
        a->Write(blocks, 22);
        a->Write(named, 23);
        a->Write(shared, 24);
        a->Write(owned, 25);
        a->Write(tree, 26);
        a->Write(empty, 27);
    }
    void Load(CSerializer* a) override
    {
        a->Read(flag, 1);
        a->Read(letter, 2);
        a->Read(byte, 3);
        a->Read(minimum, 4);
        a->Read(maximum, 5);
        a->Read(mode, 6);
        a->Read(ratio, 7);
        a->Read(negativeZero, 8);
        a->ReadString(text, 9);
        a->Read(binary, 10);
        a->Read(range, 11);
        a->Read(numbers, 12);
        a->Read(names, 13);
        a->Read(quotes, 14);
        a->Read(parameters, 15);
        a->Read(variables, 16);
        a->Read(keys, 17);
        a->Read(grid, 18);
        a->Read(spans, 19);
        a->Read(points, 20);
        a->Read(pages, 21);
        a->Read(blocks, 22);
        a->Read(named, 23);
        a->Read(shared, 24);
        a->Read(owned, 25);
        a->Read(tree, 26);
        a->Read(empty, 27);
    }
};

// Builds one node with its children moved in, so nested calls describe a whole tree in one
// expression.
CTreeRecord Tree(int32_t value, std::vector<CTreeRecord> children = {})
{
    CTreeRecord tree;
    tree.value = value;
    tree.children = std::move(children);
    return tree;
}

CEverything Filled()
{
    CEverything e;
    e.flag = true;
    // A char with its high bit set, which is negative where char is signed.
    e.letter = '\x82';
    e.byte = 0xFE;
    // The extremes of both 32-bit types, so no bit of either may be lost.
    e.minimum = INT32_MIN;
    e.maximum = UINT32_MAX;
    e.mode = EMode::kFar;
    // 0.1f has no exact binary form; Bits compares the stored pattern exactly.
    e.ratio = 0.1f;
    e.negativeZero = -0.0f;
    e.text = "\x83\x65\x83\x58\x83\x67";
    // The length 4 is passed so the embedded '\0' stays; built from the literal alone, the string
    // would end after 'a'.
    e.binary = std::string("a\0b\xFF", 4);
    e.range = { -1, 1 };
    e.numbers = { 3, 1, 2 };
    // Empty strings, empty inner sets, vectors and deques and a default record appear below, so
    // empty elements inside containers are covered too.
    e.names = { "", "f.g" };
    e.quotes = { '\'', '"' };
    e.parameters = { { "data", "x" }, { "id", "" } };
    e.variables = { { "g.a", "1" }, { "s.b", "two" } };
    e.keys = { { 13, { 1, 2 } }, { 27, {} } };
    e.grid = { { 1 }, {}, { 2, 3 } };
    e.spans = { { "a.png", { 16, 32 } } };
    e.points = { CPointRecord(1, 2, "a"), CPointRecord() };
    e.pages = { { CPointRecord(3, 4, "b") }, {} };
    e.blocks = { { CPointRecord(5, 6, "c"), CPointRecord(7, 8, "d") } };
    e.named = { { "k", CPointRecord(9, 10, "e") } };
    e.shared = { std::make_shared<CPointRecord>(11, 12, "f") };
    e.owned.push_back(std::make_unique<CPointRecord>(13, 14, "g"));
    // Three levels: 1 holds 2 and 5, and 2 holds 3 and 4.
    e.tree = Tree(1, { Tree(2, { Tree(3), Tree(4) }), Tree(5) });
    return e;
}

// Writes e into a fresh archive and returns the bytes a reader can Open.
std::shared_ptr<CMemory> Save(CEverything& e)
{
    CSerializer writer;
    e.Save(&writer);
    return writer.GetBuffer();
}

// Copies the float's four bytes into an integer, so -0.0f and 0.0f differ and the comparison is
// exact.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(CSerializerRoundTripTest, EveryValueKindComesBackEqual)
{
    CEverything original = Filled();
    CSerializer reader;
    // Open returns true on failure, so success is asserted as false.
    ASSERT_FALSE(reader.Open(Save(original)));
    CEverything copy;
    copy.empty = { 99 };
    copy.Load(&reader);

    EXPECT_EQ(copy.flag, original.flag);
    EXPECT_EQ(copy.letter, original.letter);
    EXPECT_EQ(copy.byte, original.byte);
    EXPECT_EQ(copy.minimum, original.minimum);
    EXPECT_EQ(copy.maximum, original.maximum);
    EXPECT_EQ(copy.mode, original.mode);
    EXPECT_EQ(Bits(copy.ratio), Bits(original.ratio));
    EXPECT_EQ(Bits(copy.negativeZero), Bits(original.negativeZero));
    EXPECT_EQ(copy.text, original.text);
    EXPECT_EQ(copy.binary, original.binary);
    EXPECT_EQ(copy.range, original.range);
    EXPECT_EQ(copy.numbers, original.numbers);
    EXPECT_EQ(copy.names, original.names);
    EXPECT_EQ(copy.quotes, original.quotes);
    EXPECT_EQ(copy.parameters, original.parameters);
    EXPECT_EQ(copy.variables, original.variables);
    EXPECT_EQ(copy.keys, original.keys);
    EXPECT_EQ(copy.grid, original.grid);
    EXPECT_EQ(copy.spans, original.spans);
    EXPECT_EQ(copy.points, original.points);
    EXPECT_EQ(copy.pages, original.pages);
    EXPECT_EQ(copy.blocks, original.blocks);
    EXPECT_EQ(copy.named, original.named);
    ASSERT_EQ(copy.shared.size(), 1u);
    // The shared element comes back as a new object with the same value.
    EXPECT_EQ(*copy.shared[0], *original.shared[0]);
    EXPECT_NE(copy.shared[0], original.shared[0]);
    ASSERT_EQ(copy.owned.size(), 1u);
    EXPECT_EQ(*copy.owned[0], *original.owned[0]);
    EXPECT_EQ(copy.tree, original.tree);
    EXPECT_TRUE(copy.empty.empty());
}

TEST(CSerializerRoundTripTest, RawPointerElementsAreNewObjectsAndNullIsAnEmptyRecord)
{
    CPointRecord a(1, 1, "a");
    // One object written twice, with a null between.
    std::deque<CPointRecord*> scopes = { &a, nullptr, &a };
    CSerializer writer;
    writer.Write(scopes, 5);

    CSerializer reader;
    ASSERT_FALSE(reader.Open(writer.GetBuffer()));
    std::deque<CPointRecord*> loaded;
    // Read returns false when the field is found and read.
    EXPECT_FALSE(reader.Read(loaded, 5));
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(*loaded[0], a);
    // The null slot comes back as a newly made default record, not as null.
    EXPECT_EQ(*loaded[1], CPointRecord());
    EXPECT_EQ(*loaded[2], a);
    // No object tracking: the same object written twice comes back as two.
    EXPECT_NE(loaded[0], loaded[2]);
    // The read pointers are new allocations owned by the caller, so they are freed here.
    for (CPointRecord* scope : loaded) {
        delete scope;
    }
}

TEST(CSerializerRoundTripTest, AbsentFieldsLeaveTargetsAlone)
{
    CSerializer writer;
    // Only id 1 exists, so every read of id 9 below finds nothing.
    writer.Write(int32_t(1), 1);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(writer.GetBuffer()));

    int32_t scalar = 7;
    std::string text = "keep";
    std::vector<int32_t> list = { 4, 5 };
    std::map<std::string, std::string> map = { { "a", "b" } };
    CPointRecord record(2, 3, "r");
    auto pointer = std::make_shared<CPointRecord>(4, 4, "p");
    // A second handle to the same object, so the last check can see that the pointer itself was
    // not replaced.
    auto previous = pointer;
    // A missing field makes Read and ReadString return true and leave the target as it was.
    EXPECT_TRUE(reader.Read(scalar, 9));
    EXPECT_TRUE(reader.ReadString(text, 9));
    EXPECT_TRUE(reader.Read(list, 9));
    EXPECT_TRUE(reader.Read(map, 9));
    EXPECT_TRUE(reader.Read(record, 9));
    EXPECT_TRUE(reader.Read(pointer, 9));
    EXPECT_EQ(scalar, 7);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(list, (std::vector<int32_t>{ 4, 5 }));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(record, CPointRecord(2, 3, "r"));
    EXPECT_EQ(pointer, previous);
}

TEST(CSerializerRoundTripTest, FieldsReadInAnyOrderAndUnknownOnesAreSkipped)
{
    CSerializer writer;
    writer.WriteString("first", 1);
    // Field 2 is written but never read; the reads below still find 4, 3 and 1.
    writer.Write(std::vector<std::string>{ "x", "y" }, 2);
    writer.Write(CPointRecord(5, 6, "z"), 3);
    writer.Write(uint8_t(9), 4);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(writer.GetBuffer()));

    uint8_t last = 0;
    CPointRecord point;
    std::string first;
    // Reading from the last field backwards still finds each field by its id.
    EXPECT_FALSE(reader.Read(last, 4));
    EXPECT_FALSE(reader.Read(point, 3));
    EXPECT_FALSE(reader.ReadString(first, 1));
    EXPECT_EQ(last, 9);
    EXPECT_EQ(point, CPointRecord(5, 6, "z"));
    EXPECT_EQ(first, "first");
}

TEST(CSerializerRoundTripTest, ResetArchiveWritesAnew)
{
    CSerializer archive;
    archive.Write(int32_t(1), 1);
    // Reset drops the field written under id 1, so only the write that follows reaches the buffer.
    archive.Reset();
    archive.Write(int32_t(5), 7);
    // Four little-endian 32-bit words, among them id 7 and value 5; nothing of the write before
    // Reset remains.
    EXPECT_EQ(ToBytes(archive.GetBuffer()), (Bytes{ 1, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0 }));
    // A second GetBuffer must not shift the index again.
    EXPECT_EQ(ToBytes(archive.GetBuffer()), (Bytes{ 1, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0 }));
}

} // namespace
} // namespace vordane
