/*
 * Tests CScriptBlock: its constructors, copy and move, and parameters that the parser packs into a
 * shared CPackedParams buffer under a shared CName. They also check the archive form: line in
 * field 2, tag name in field 3, parameters in field 4, and the source file in field 5 only when
 * known, plus an older form where field 1 holds a kind. Blocks are saved by value into a fresh
 * CSerializer and loaded into a chosen starting block. That lets a test compare a round trip with
 * the original or see which members a load left untouched. Damaged archives must leave each member
 * either as it was or as saved.
 */
#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/script/CScriptBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

// The map type that GetParams is compared against.
typedef std::map<std::string, std::string> Params;

// Taken by value, so the caller's block is untouched; a fresh writer holds this one block.
std::shared_ptr<CMemory> SaveBlock(CScriptBlock block)
{
    CSerializer writer;
    block.Save(&writer);
    return writer.GetBuffer();
}

// Loads into a block that starts as `target`, from a stranger's slot when fromStranger is set.
CScriptBlock LoadBlock(const std::shared_ptr<CMemory>& buffer, CScriptBlock target, bool fromStranger = false)
{
    CSerializer reader;
    reader.Open(buffer);
    // Set before Load, which uses it to decide IsFromSaveFile, as the field-5 test shows.
    reader.SetFromStranger(fromStranger);
    target.Load(&reader);
    return target;
}

// Compares the four members a round trip restores; IsFromSaveFile is checked separately.
void ExpectSame(const CScriptBlock& actual, const CScriptBlock& expected)
{
    EXPECT_EQ(actual.GetTagName(), expected.GetTagName());
    EXPECT_EQ(actual.GetParams(), expected.GetParams());
    EXPECT_EQ(actual.GetLine(), expected.GetLine());
    EXPECT_EQ(actual.GetSourceFile(), expected.GetSourceFile());
}

// As a std::string so whole buffers compare with EXPECT_EQ, zero bytes included; the buffer must
// not be null.
std::string Bytes(const std::shared_ptr<CMemory>& memory)
{
    return std::string(reinterpret_cast<const char*>(memory->GetData()), static_cast<std::size_t>(memory->size));
}

// Values no saved block here uses, so any member a load did not set shows as "sentinel", {"s","1"}
// or 99.
CScriptBlock Sentinel()
{
    return CScriptBlock("sentinel", "s", "1", 99);
}

TEST(ScriptBlock, ConstructorsSetNameParameterAndLine)
{
    ExpectSame(CScriptBlock(), CScriptBlock("", 0));
    EXPECT_TRUE(CScriptBlock("r").GetParams().empty());
    EXPECT_EQ(CScriptBlock("r").GetLine(), 0);
    EXPECT_EQ(CScriptBlock("@", 12).GetLine(), 12);
    const CScriptBlock queued("print", "data", "rest");
    EXPECT_EQ(queued.GetLine(), 0);
    EXPECT_EQ(queued.GetParams(), (Params{{"data", "rest"}}));
    const CScriptBlock text("print", "data", "x", 7);
    EXPECT_EQ(text.GetTagName(), "print");
    EXPECT_EQ(text.GetLine(), 7);
}

// Neither changes to the copy nor later changes to the original reach the other block.
TEST(ScriptBlock, CopiesAreIndependent)
{
    CScriptBlock original("tag", "a", "1", 3);
    CScriptBlock copy(original);
    copy.GetParams()["a"] = "2";
    copy.SetTagName("other");
    CScriptBlock assigned;
    assigned = original;
    original.GetParams()["b"] = "x";
    original.SetLine(4);
    EXPECT_EQ(copy.GetParams(), (Params{{"a", "2"}}));
    ExpectSame(assigned, CScriptBlock("tag", "a", "1", 3));
}

// A block made by the parser: its parameters packed into a shared buffer, its name shared.
CScriptBlock PackedBlock(CScriptBlock::CPackedParams* pack, const std::string& name, const Params& params, int line)
{
    // Hold takes a reference and Release drops it right after; the returned block stays readable,
    // which the tests rely on.
    CScriptBlock::CName* shared = CScriptBlock::Hold(new CScriptBlock::CName(name));
    // Append stores the map in the shared pack, and its result tells the block where its
    // parameters sit.
    CScriptBlock block(shared, line, pack, pack->Append(params));
    CScriptBlock::Release(shared);
    return block;
}

TEST(ScriptBlock, PackedParametersReadBackAsTheMapTheyCameFrom)
{
    // Lengths and counts around the sizes where their packed form takes another byte.
    Params many;
    for (int i = 0; i < 300; ++i) {
        many["p" + std::to_string(i)] = std::to_string(i);
    }
    // Covers empty names and values, embedded zero and high bytes, a name starting with a vertical
    // tab, and 300 entries; each must read back byte for byte.
    const Params cases[] = {
        {},
        {{"data", "x"}},
        {{"", ""}, {"empty", ""}},
        {{"data", std::string(127, 'a')}, {std::string(128, 'k'), std::string(64, 'b')}},
        {{"data", std::string(16384, 'c')}},
        {{std::string("a\0b", 3), std::string("\0\xFF\x80", 3)}, {"\vindex", "12"}},
        many,
    };
    // One buffer for all of them, as for the blocks of one file.
    CScriptBlock::CPackedParams* pack = CScriptBlock::Hold(new CScriptBlock::CPackedParams());
    // All blocks append to one pack, in case order.
    std::vector<CScriptBlock> blocks;
    for (const Params& params : cases) {
        blocks.push_back(PackedBlock(pack, "tag", params, 5));
    }
    // Released while the blocks still exist; they must keep reading from it.
    CScriptBlock::Release(pack);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].GetParams(), cases[i]);
        CScriptBlock made("tag", 5);
        made.GetParams() = cases[i];
        // A packed block and one whose map was set directly must save to identical bytes, so
        // packing never shows in the archive.
        EXPECT_EQ(Bytes(SaveBlock(blocks[i])), Bytes(SaveBlock(made)));
    }
}

TEST(ScriptBlock, APartOfTheScenarioTextIsReadFromTheText)
{
    const std::string text = "\xE7\x89\xA9\xE8\xAA\x9E[rt]\nabc";
    // The +1 copies the terminating zero too; the pack then owns this buffer through the move.
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    CScriptBlock::CPackedParams* pack = CScriptBlock::Hold(new CScriptBlock::CPackedParams(std::move(buffer)));
    const char* kept = pack->GetText();
    // HoldsText compares addresses: the full range from kept is inside, but kept+1 with the same
    // length runs one byte past the end.
    ASSERT_TRUE(pack->HoldsText(kept, text.size()));
    EXPECT_FALSE(pack->HoldsText(kept + 1, text.size()));
    // Equal bytes at another address are not the pack's text.
    EXPECT_FALSE(pack->HoldsText(text.c_str(), 1)) << "another copy of the same bytes";
    CScriptBlock::CName* print = CScriptBlock::Hold(new CScriptBlock::CName("print"));
    const CScriptBlock first(print, 1, pack, pack->AppendTextPart("data", kept, 6));
    // Offset 11 is 6 bytes plus "[rt]" (4) plus the newline (1), so length 3 takes "abc".
    const CScriptBlock last(print, 2, pack, pack->AppendTextPart("data", kept + 11, 3));
    // Starts at the terminator with length 0, giving an empty value.
    const CScriptBlock empty(print, 2, pack, pack->AppendTextPart("data", kept + text.size(), 0));
    CScriptBlock::Release(print);
    CScriptBlock::Release(pack);
    EXPECT_EQ(first.GetParams(), (Params{{"data", "\xE7\x89\xA9\xE8\xAA\x9E"}}));
    EXPECT_EQ(last.GetParams(), (Params{{"data", "abc"}}));
    EXPECT_EQ(empty.GetParams(), (Params{{"data", ""}}));
    EXPECT_EQ(first.GetTagName(), "print");
}

// Copy, assignment and move all start from the stored packed block; changing the copy's parameters
// and name leaves the stored block unchanged.
TEST(ScriptBlock, CopiesOfAPackedBlockShareItUntilOneIsChanged)
{
    CScriptBlock::CPackedParams* pack = CScriptBlock::Hold(new CScriptBlock::CPackedParams());
    std::unique_ptr<CScriptBlock> stored(new CScriptBlock(PackedBlock(pack, "ly", {{"a", "1"}, {"b", "2"}}, 8)));
    CScriptBlock::Release(pack);
    CScriptBlock copy(*stored);
    CScriptBlock assigned("x", "y", "z", 1);
    assigned = *stored;
    CScriptBlock moved(std::move(assigned));
    copy.GetParams()["a"] = "changed";
    copy.SetTagName("renamed");
    EXPECT_EQ(stored->GetParams(), (Params{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(stored->GetTagName(), "ly");
    // The stored block goes first: what was copied from it stays readable.
    stored.reset();
    EXPECT_EQ(moved.GetParams(), (Params{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(moved.GetTagName(), "ly");
    EXPECT_EQ(copy.GetParams(), (Params{{"a", "changed"}, {"b", "2"}}));
    EXPECT_EQ(copy.GetTagName(), "renamed");
}

// std::map compares bytes, so "10" sorts before "2" and digits before letters.
TEST(ScriptBlock, ParametersAreOrderedByteWise)
{
    CScriptBlock block("t");
    for (const char* name : {"a", "2", "10", "1", "0"}) {
        block.GetParams()[name] = "";
    }
    std::vector<std::string> order;
    for (const auto& param : block.GetParams()) {
        order.push_back(param.first);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "10", "2", "a"}));
}

// Covers a negative line, an empty name, the largest int32_t line, a zero byte in a value and a
// source file with a backslash.
TEST(ScriptBlock, RoundTripsThroughTheArchive)
{
    CScriptBlock withParams("ly", 42);
    withParams.GetParams() = {{"name", "\x82\xA0\x82\xA2"}, {"\vindex", "7"}, {"empty", ""}};
    CScriptBlock withFile("lyc", "id", "bg", 3);
    withFile.SetSourceFile("sub\\ch1.iet");
    const CScriptBlock cases[] = {
        withParams,
        withFile,
        CScriptBlock("lua-made", -1),
        CScriptBlock("", 0),
        CScriptBlock("print", "data", std::string("a\0b", 3), 2147483647),
    };
    for (const CScriptBlock& block : cases) {
        SCOPED_TRACE(block.GetTagName());
        // Loading into the sentinel shows any member the round trip failed to restore.
        ExpectSame(LoadBlock(SaveBlock(block), Sentinel()), block);
    }
}

TEST(ScriptBlock, WritesLineNameAndParametersUnderFields2To4)
{
    CSerializer reader;
    ASSERT_FALSE(reader.Open(SaveBlock(CScriptBlock("tag", "k", "v", 5))));
    int32_t line = 0;
    std::string name;
    Params params;
    int32_t legacy = 0;
    EXPECT_FALSE(reader.Read(line, 2));
    EXPECT_FALSE(reader.ReadString(name, 3));
    EXPECT_FALSE(reader.Read(params, 4));
    // Read returns true for an absent field: a block written now has no field 1, and legacy keeps
    // its 0.
    EXPECT_TRUE(reader.Read(legacy, 1));
    EXPECT_EQ(line, 5);
    EXPECT_EQ(name, "tag");
    EXPECT_EQ(params, (Params{{"k", "v"}}));
}

// The file is written only when known, under a field of its own: a block without one is written
// as before, and an archive without the field (an older save) leaves the file unknown.
TEST(ScriptBlock, TheSourceFileIsField5WhenKnown)
{
    CScriptBlock block("tag", "k", "v", 5);
    // Bytes of a block with no file, used below as an archive without field 5.
    const std::string withoutFile = Bytes(SaveBlock(block));
    block.SetSourceFile("main.iet");
    CSerializer reader;
    ASSERT_FALSE(reader.Open(SaveBlock(block)));
    std::string file;
    EXPECT_FALSE(reader.ReadString(file, 5));
    EXPECT_EQ("main.iet", file);

    // Only a stranger's slot marks the blocks it brings back as a save file's.
    for (const bool stranger : {false, true}) {
        SCOPED_TRACE(stranger ? "a stranger's slot" : "the player's own slot");
        // Without field 5 the file stays empty whichever slot it came from; only the stranger flag
        // decides IsFromSaveFile.
        const CScriptBlock loaded =
            LoadBlock(std::make_shared<CMemory>(withoutFile.data(), static_cast<int32_t>(withoutFile.size())),
                      CScriptBlock(), stranger);
        EXPECT_EQ("", loaded.GetSourceFile());
        EXPECT_EQ("tag", loaded.GetTagName());
        EXPECT_EQ(stranger, loaded.IsFromSaveFile());
    }
}

// The file goes with the block: into copies, and through a new tag name.
TEST(ScriptBlock, TheSourceFileStaysThroughCopiesAndRenames)
{
    // SetTagName keeps the file, and setting the copy's file leaves the original's alone.
    CScriptBlock block("print", "data", "x", 4);
    block.SetSourceFile("a.iet");
    CScriptBlock copy = block;
    copy.SetTagName("font");
    EXPECT_EQ("a.iet", copy.GetSourceFile());
    EXPECT_EQ("font", copy.GetTagName());
    copy.SetSourceFile("b.iet");
    EXPECT_EQ("a.iet", block.GetSourceFile());
    EXPECT_EQ("print", block.GetTagName());
}

TEST(ScriptBlock, NestsAsARecordInsideAnotherArchive)
{
    std::vector<CScriptBlock> queue = {CScriptBlock("a", "x", "1", 1), CScriptBlock("b", -1)};
    CSerializer writer;
    // The vector is written under field 6 with each block as a nested record, and read back in
    // order.
    writer.Write(queue, 6);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(writer.GetBuffer()));
    std::vector<CScriptBlock> loaded;
    ASSERT_FALSE(reader.Read(loaded, 6));
    ASSERT_EQ(loaded.size(), 2u);
    ExpectSame(loaded[0], queue[0]);
    ExpectSame(loaded[1], queue[1]);
}

// The older text-block form: field 1 holds the kind, 0 meaning a text whose bytes stand in
// field 3.
struct LegacyCase {
    // writeKind and writeParams choose whether fields 1 and 4 are written at all; kind is field
    // 1's value.
    const char* title;
    bool writeKind;
    int32_t kind;
    bool writeParams;
    Params params;
    std::string expectedName;
    Params expectedParams;
};

// Traced from the cases: with kind 0 the field 3 bytes become the "data" parameter of a "print"
// block, replacing any "data" from field 4 and keeping the rest; with kind 5 or no kind, field 3
// is the tag name and the parameters stay as written.
TEST(ScriptBlock, LoadsTheOlderTextBlockForm)
{
    const std::string text = "\x82\xA0\x5C\x82\xA2";
    const LegacyCase cases[] = {
        {"kind 0 without parameters", true, 0, false, {}, "print", {{"data", text}}},
        {"kind 0 with data and more", true, 0, true, {{"data", "x"}, {"k", "v"}}, "print",
         {{"data", text}, {"k", "v"}}},
        {"kind 5 is kept as written", true, 5, true, {{"k", "v"}}, text, {{"k", "v"}}},
        {"no kind is kept as written", false, 0, true, {{"k", "v"}}, text, {{"k", "v"}}},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.title);
        CSerializer writer;
        if (c.writeKind) {
            writer.Write(c.kind, 1);
        }
        writer.Write(int32_t(8), 2);
        writer.WriteString(text, 3);
        if (c.writeParams) {
            writer.Write(c.params, 4);
        }
        const CScriptBlock loaded = LoadBlock(writer.GetBuffer(), CScriptBlock());
        EXPECT_EQ(loaded.GetTagName(), c.expectedName);
        EXPECT_EQ(loaded.GetParams(), c.expectedParams);
        EXPECT_EQ(loaded.GetLine(), 8);
    }
}

// An archive holding only field 9, or no buffer at all, leaves every member as the sentinel had
// it.
TEST(ScriptBlock, AnArchiveWithoutItsFieldsLeavesTheBlockAlone)
{
    CSerializer writer;
    writer.Write(int32_t(1), 9);
    ExpectSame(LoadBlock(writer.GetBuffer(), Sentinel()), Sentinel());
    ExpectSame(LoadBlock(nullptr, Sentinel()), Sentinel());
}

TEST(ScriptBlock, DamagedArchivesNeverLeaveHalfReadMembers)
{
    CScriptBlock original("tag", 3);
    original.GetParams() = {{"a", "1"}, {"bb", "22"}, {"ccc", "333"}};
    const std::shared_ptr<CMemory> saved = SaveBlock(original);
    const std::vector<uint8_t> bytes(saved->GetData(), saved->GetData() + saved->size);
    const CScriptBlock sentinel = Sentinel();

    // Every shorter prefix: each member must end either as the sentinel or as the original, never
    // half read.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length));
        const CScriptBlock loaded =
            LoadBlock(std::make_shared<CMemory>(bytes.data(), static_cast<int32_t>(length)), sentinel);
        EXPECT_TRUE(loaded.GetLine() == sentinel.GetLine() || loaded.GetLine() == original.GetLine());
        EXPECT_TRUE(loaded.GetTagName() == sentinel.GetTagName() || loaded.GetTagName() == original.GetTagName());
        EXPECT_TRUE(loaded.GetParams() == sentinel.GetParams() || loaded.GetParams() == original.GetParams());
    }
    // Each byte is set in turn to 0x00, 0x7F and 0xFF; here only sizes are bounded, no more
    // parameters than were saved and a name no longer than the archive.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] = value;
            // Counts and lengths beyond the data are refused, so nothing large is ever built.
            const CScriptBlock loaded =
                LoadBlock(std::make_shared<CMemory>(damaged.data(), static_cast<int32_t>(damaged.size())), sentinel);
            EXPECT_LE(loaded.GetParams().size(), original.GetParams().size());
            EXPECT_LE(loaded.GetTagName().size(), bytes.size());
        }
    }
}

} // namespace
} // namespace vordane
