/*
 * Tests CVariables and CVordaneVariables: erasing a name or its dotted subtree, the text-or-number
 * form a stored value keeps, and a scope stack whose top answers reads while writes go to the own
 * map. They also cover which writes mark the global data dirty, and the archive layouts that Save,
 * SavePrefixed, Load and LoadPrefixed use. The helpers below copy a store into an ordered map,
 * convert CMemory to and from bytes, and round a store through a fresh CSerializer. Each test
 * builds a store, acts on it, and compares whole contents or raw bytes. The last tests feed Load
 * truncated, corrupted and deeply nested archives.
 */
#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/script/CVariables.h"
#include "classes/common/script/CVordaneVariables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using vordane::CMemory;
using vordane::CSerializer;
using vordane::CVariables;
using vordane::CVordaneVariables;

namespace {

// Ordered, so comparing contents does not depend on insertion order; HashedTextMap is the type
// field 2 of Save is read back into.
typedef std::map<std::string, std::string> TextMap;
typedef std::unordered_map<std::string, std::string> HashedTextMap;

// CopyAll adds to the map it is given without clearing it (see the "stale" entry below), so a
// fresh map yields exactly the store's own entries; taking CVariables& lets both store kinds use
// it.
TextMap Contents(CVariables& store)
{
    TextMap all;
    store.CopyAll(all);
    return all;
}

// A null buffer gives an empty vector instead of being dereferenced.
std::vector<uint8_t> Bytes(const std::shared_ptr<CMemory>& memory)
{
    if (!memory)
        return {};
    return std::vector<uint8_t>(memory->GetData(), memory->GetData() + memory->size);
}

// The size is narrowed to int32_t; the buffers built here are far below that range.
std::shared_ptr<CMemory> Memory(const std::vector<uint8_t>& bytes)
{
    return std::make_shared<CMemory>(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Least significant byte first: the shifts 0, 8, 16 and 24 turn 12 into 0C 00 00 00, the word form
// the expected bytes of the prefixed-field test are built from.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A fresh archive per save, so the buffer holds this store's fields and nothing else.
std::shared_ptr<CMemory> SaveStore(CVordaneVariables& store)
{
    CSerializer archive;
    store.Save(&archive);
    return archive.GetBuffer();
}

// Open must come before Load; the buffer may be null, which the no-scope-field test relies on.
void LoadStore(CVordaneVariables& store, const std::shared_ptr<CMemory>& buffer)
{
    CSerializer archive;
    archive.Open(buffer);
    store.Load(&archive);
}

// Each stored name is set to 1, name is passed to Erase, and remaining is the set of names
// expected afterwards.
struct EraseCase {
    std::vector<std::string> stored;
    const char* name;
    std::set<std::string> remaining;
};

TEST(Variables, EraseTakesANameOrElseItsDottedSubtree)
{
    // Traced: {"a","a.b","ab"} erasing "a" removes only "a"; with "a" not stored, both "a.b" and
    // "a.b.c" go; the empty name clears everything; "q" with nothing under it changes nothing.
    const EraseCase cases[] = {
        // A stored name goes alone; its elements stay.
        {{"a", "a.b", "ab"}, "a", {"a.b", "ab"}},
        // Not stored: every "a." name goes, at any depth, but never "ab" or "a" itself.
        {{"a.b", "a.c", "a.b.c", "ab", "b.a"}, "a", {"ab", "b.a"}},
        {{"a.b.c", "a.b2"}, "a.b", {"a.b2"}},
        {{"x", "y.z"}, "", {}},
        {{"x"}, "q", {"x"}},
    };
    // A new store per case, so one case's erasures cannot affect the next.
    for (const EraseCase& c : cases) {
        CVariables store;
        for (const std::string& name : c.stored)
            store.SetInt(name, 1);
        store.Erase(c.name);
        std::set<std::string> remaining;
        for (const auto& entry : Contents(store))
            remaining.insert(entry.first);
        EXPECT_EQ(c.remaining, remaining) << "erasing \"" << c.name << "\"";
    }
}

// Reads of a missing name give 0 or "" and create nothing; SetText and SetInt return false here
// for an accepted write. The text "0x10" reads as the number 16, and after SetInt the text form is
// the decimal "16".
TEST(Variables, PlainStoreKeepsTheFormItWasGiven)
{
    CVariables store;
    EXPECT_EQ(nullptr, store.Find("a"));
    EXPECT_EQ(0, store.GetInt("a"));
    EXPECT_EQ("", store.GetText("a"));
    EXPECT_EQ(nullptr, store.Find("a"));  // reading does not create

    EXPECT_FALSE(store.SetText("a", "0x10"));
    EXPECT_EQ(16, store.GetInt("a"));
    EXPECT_TRUE(store.Find("a")->IsText());
    EXPECT_FALSE(store.SetInt("a", 16));
    EXPECT_FALSE(store.Find("a")->IsText());
    EXPECT_EQ("16", store.GetText("a"));

    // CopyAll merges, so "stale" survives; pass an empty map to get only the store.
    TextMap all{{"stale", "kept"}};
    store.SetText("b", "x");
    store.CopyAll(all);
    EXPECT_EQ((TextMap{{"a", "16"}, {"b", "x"}, {"stale", "kept"}}), all);
}

// With a scope pushed, GetInt, GetText and Compute all read from it, while SetInt on the store
// writes the own map; the own value 3 shows only after PopScope, and a PopScope with no scope left
// does nothing.
TEST(VordaneVariables, TopScopeAnswersReadsWhileWritesGoToTheOwnMap)
{
    CVordaneVariables store;
    store.SetInt("x", 2);
    CVordaneVariables* scope = store.PushScope();
    ASSERT_EQ(scope, store.GetTopScope());
    scope->SetInt("x", 1);

    EXPECT_EQ(1, store.GetInt("x"));
    EXPECT_EQ("1", store.GetText("x"));
    store.SetInt("x", 3);
    EXPECT_EQ(1, store.GetInt("x"));
    EXPECT_EQ(1, scope->GetInt("x"));
    EXPECT_EQ("1", store.Compute("x"));

    store.PopScope();
    EXPECT_EQ(nullptr, store.GetTopScope());
    EXPECT_EQ(3, store.GetInt("x"));
    store.PopScope();  // none left: nothing happens
    EXPECT_EQ(3, store.GetInt("x"));
}

// Only the topmost scope is consulted: "y" in the lower scope is hidden until the upper one is
// popped, and then it reads 5 again.
TEST(VordaneVariables, ScopesBelowTheTopAreInvisible)
{
    CVordaneVariables store;
    store.PushScope()->SetInt("y", 5);
    store.PushScope();
    EXPECT_EQ(0, store.GetInt("y"));
    EXPECT_EQ(nullptr, store.Find("y"));
    // An expression creates a missing name in the own map, never in a scope.
    EXPECT_EQ("0", store.Compute("y"));
    // The qualified call looks only in the own map, bypassing the scope-aware Find, which shows
    // where Compute created "y".
    EXPECT_NE(nullptr, store.CVariables::Find("y"));
    EXPECT_EQ(nullptr, store.GetTopScope()->Find("y"));
    store.PopScope();
    EXPECT_EQ(5, store.GetInt("y"));
}

// PushScope hands its charset kind 2 to the new scope; CopyAll lists only the own map, and Erase
// on the store does not reach into the scope, so "local" still reads 1.
TEST(VordaneVariables, ScopeTakesTheCharsetKindAndCopyAllSkipsScopes)
{
    CVordaneVariables store;
    store.SetCharsetKind(2);
    CVordaneVariables* scope = store.PushScope();
    EXPECT_EQ(2, scope->GetCharsetKind());
    scope->SetText("local", "1");
    store.SetText("own", "2");
    EXPECT_EQ((TextMap{{"own", "2"}}), Contents(store));
    store.Erase("local");
    EXPECT_EQ(1, store.GetInt("local"));
}

// A write that equals the stored value leaves the form alone: SetInt 5 over the text "05" keeps
// the text, SetText "6" over the number 6 keeps the number; only a different value takes the new
// form.
TEST(VordaneVariables, UnchangedValuesKeepTheirForm)
{
    CVordaneVariables store;
    store.SetText("a", "05");
    store.SetInt("a", 5);
    EXPECT_TRUE(store.Find("a")->IsText());
    EXPECT_EQ("05", store.GetText("a"));
    store.SetInt("a", 6);
    EXPECT_FALSE(store.Find("a")->IsText());
    store.SetText("a", "6");  // the same text: the number stays a number
    EXPECT_FALSE(store.Find("a")->IsText());
    store.SetText("a", "7");
    EXPECT_TRUE(store.Find("a")->IsText());
}

// text picks SetText or SetInt (the value parsed with stoi); dirtyAfter is the flag expected after
// that step.
struct DirtyStep {
    bool text;
    const char* name;
    const char* value;
    bool dirtyAfter;
};

// Traced from the steps: only a change to a name starting with exactly "g." sets the flag; "g."
// itself with an empty value counts as new.
TEST(VordaneVariables, OnlyAChangedGlobalNameMarksGlobalData)
{
    // The flag is cleared before each step.
    const DirtyStep steps[] = {
        {true, "g.a", "1", true},   // new global
        {true, "g.a", "1", false},  // same text
        {false, "g.a", "1", false}, // same number; stays the text "1"
        {false, "g.a", "2", true},  // changed
        {false, "s.x", "1", false}, // system data never marks
        {true, "t.y", "1", false},
        {true, "gx", "1", false},
        {true, "G.a", "1", false},  // prefixes are case-sensitive
        {true, "g.", "", true},
    };
    // A new store starts clean.
    CVordaneVariables store;
    EXPECT_FALSE(store.IsSystemDirty());
    for (const DirtyStep& step : steps) {
        // Cleared before each step, so every expectation reflects that one write alone.
        store.SetSystemDirty(false);
        if (step.text)
            store.SetText(step.name, step.value);
        else
            store.SetInt(step.name, std::stoi(step.value));
        EXPECT_EQ(step.dirtyAfter, store.IsSystemDirty()) << step.name << " := " << step.value;
    }
}

// Only "g." names are written under field 2: an index of one entry whose offset 12 points just
// past the three index words, then a variable count, then the name and the value, each a length
// word followed by bytes; the number 7 is written as the text "7", and "ga" and "s.b" are left
// out.
TEST(VordaneVariablesArchive, PrefixedFieldIsOneMapOfTexts)
{
    CVordaneVariables store;
    store.SetInt("g.a", 7);
    store.SetInt("ga", 1);
    store.SetInt("s.b", 2);
    CSerializer archive;
    store.SavePrefixed(&archive, "g.", 2);
    std::vector<uint8_t> expected;
    AppendWord(expected, 1);   // one index entry
    AppendWord(expected, 2);   // field 2
    AppendWord(expected, 12);  // at offset 12
    AppendWord(expected, 1);   // one variable
    AppendWord(expected, 3);
    expected.insert(expected.end(), {'g', '.', 'a'});
    AppendWord(expected, 1);
    expected.push_back('7');
    EXPECT_EQ(expected, Bytes(archive.GetBuffer()));
}

// LoadPrefixed sets each saved "s." value as text, replacing the number 1 in "s.a" with the text
// "1". It leaves names without the prefix alone and does not mark the data dirty. An archive
// without the requested field id changes nothing.
TEST(VordaneVariablesArchive, LoadPrefixedSetsTextsDirectly)
{
    CVordaneVariables source;
    source.SetInt("s.a", 1);
    source.SetText("s.b", "x");
    source.SetInt("other", 9);
    CSerializer writer;
    source.SavePrefixed(&writer, "s.", 1);
    std::shared_ptr<CMemory> buffer = writer.GetBuffer();

    CVordaneVariables target;
    target.SetInt("s.a", 1);  // same value, different form: still replaced by the text
    target.SetInt("kept", 4);
    target.SetSystemDirty(false);
    CSerializer reader;
    reader.Open(buffer);
    std::vector<std::string> leftOut;
    target.LoadPrefixed(&reader, 1, "s.", leftOut);
    EXPECT_EQ((TextMap{{"kept", "4"}, {"s.a", "1"}, {"s.b", "x"}}), Contents(target));
    EXPECT_TRUE(leftOut.empty());
    EXPECT_TRUE(target.Find("s.a")->IsText());
    EXPECT_FALSE(target.IsSystemDirty());

    // Another field id: absent, nothing changes.
    CSerializer again;
    again.Open(buffer);
    target.LoadPrefixed(&again, 2, "s.", leftOut);
    EXPECT_EQ(3u, Contents(target).size());
}

// Field 1 holds the quote characters, field 2 the own map minus the "g.", "s." and "t." names
// ("gx" has no dot and stays), and field 3 the scopes from bottom to top; Read returns false when
// the field is found.
TEST(VordaneVariablesArchive, SaveWritesQuotesSlotVariablesAndScopes)
{
    CVordaneVariables store;
    store.AddQuoteChar('\'');
    for (const char* name : {"a", "g.b", "s.c", "t.d", "gx"})
        store.SetInt(name, 1);
    store.PushScope()->SetText("p", "first");
    store.PushScope()->SetText("p", "second");

    CSerializer reader;
    reader.Open(SaveStore(store));
    std::set<char> quotes;
    EXPECT_FALSE(reader.Read(quotes, 1));
    EXPECT_EQ(std::set<char>{'\''}, quotes);
    HashedTextMap slot;
    EXPECT_FALSE(reader.Read(slot, 2));
    EXPECT_EQ((HashedTextMap{{"a", "1"}, {"gx", "1"}}), slot);
    std::deque<std::unique_ptr<CVordaneVariables>> scopes;
    EXPECT_FALSE(reader.Read(scopes, 3));
    ASSERT_EQ(2u, scopes.size());
    EXPECT_EQ("first", scopes[0]->GetText("p"));
    EXPECT_EQ("second", scopes[1]->GetText("p"));
}

// Load empties the own map before filling it from field 2, so "old" goes and "g.b" stays absent.
// It replaces both scopes with the saved one, which takes the target's charset kind 2, and
// restores the quote character so the escaped quote in Compute is handled.
TEST(VordaneVariablesArchive, LoadReplacesTheWholeOwnMapAndTheScopes)
{
    CVordaneVariables source;
    source.AddQuoteChar('\'');
    source.SetText("a", "05");
    source.SetInt("g.b", 1);
    source.PushScope()->SetText("p", "1");
    std::shared_ptr<CMemory> saved = SaveStore(source);

    CVordaneVariables target;
    target.SetCharsetKind(2);
    target.SetInt("g.b", 2);
    target.SetInt("old", 3);
    target.PushScope();
    target.PushScope();
    target.SetSystemDirty(false);
    LoadStore(target, saved);

    EXPECT_EQ((TextMap{{"a", "05"}}), Contents(target));  // no "g.b" until the global data is read
    EXPECT_FALSE(target.IsSystemDirty());
    ASSERT_NE(nullptr, target.GetTopScope());
    EXPECT_EQ("1", target.GetText("p"));
    EXPECT_EQ(2, target.GetTopScope()->GetCharsetKind());
    target.PopScope();
    EXPECT_EQ(nullptr, target.GetTopScope());
    EXPECT_EQ("it's", target.Compute("'it\\'s'"));  // the quote character came back
}

// With no field 3 the scopes stay, yet the own map is still replaced; a null buffer clears it as
// well.
TEST(VordaneVariablesArchive, LoadWithoutScopeFieldKeepsTheScopes)
{
    CSerializer writer;
    // A bare field 2, as if written by Save with no quotes and no scopes.
    writer.Write(HashedTextMap{{"a", "1"}}, 2);
    std::shared_ptr<CMemory> buffer = writer.GetBuffer();

    CVordaneVariables target;
    target.PushScope()->SetInt("p", 4);
    target.SetInt("b", 2);
    LoadStore(target, buffer);
    EXPECT_EQ((TextMap{{"a", "1"}}), Contents(target));
    EXPECT_EQ(4, target.GetInt("p"));

    // Not even field 2: the own map is emptied all the same.
    LoadStore(target, nullptr);
    EXPECT_TRUE(Contents(target).empty());
    EXPECT_EQ(4, target.GetInt("p"));
}

// Truncates the saved bytes to every shorter length and sets every byte to 0x00, 0x7F and 0xFF;
// Load and a Compute over whatever loaded only have to return.
TEST(VordaneVariablesArchive, DamagedSlotsLoadWithoutCrashing)
{
    CVordaneVariables source;
    source.AddQuoteChar('\'');
    source.SetText("name", "value");
    source.PushScope()->SetText("p", "q");
    source.PushScope();
    const std::vector<uint8_t> saved = Bytes(SaveStore(source));
    ASSERT_FALSE(saved.empty());

    for (std::size_t length = 0; length < saved.size(); ++length) {
        std::vector<uint8_t> truncated(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(length));
        CVordaneVariables target;
        LoadStore(target, Memory(truncated));
    }
    for (std::size_t at = 0; at < saved.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
            std::vector<uint8_t> corrupted = saved;
            corrupted[at] = value;
            CVordaneVariables target;
            LoadStore(target, Memory(corrupted));
            target.Compute("name + p");
        }
    }
}

// Each level: an archive whose field 3 holds one record, the next level.
std::vector<uint8_t> NestedScopes(uint32_t levels)
{
    std::vector<uint8_t> bytes;
    // 20 bytes per level; 200000 levels come to 4,000,000 bytes, well within uint32_t.
    bytes.reserve(levels * 20u);
    // Written outermost first: each record is the index (count 1, field 3, offset 12), a scope
    // count of 1, and a word equal to the bytes that follow it, so for 3 levels the words read 40,
    // 20, 0 and the innermost holds an empty archive.
    for (uint32_t level = levels; level > 0; --level) {
        AppendWord(bytes, 1);
        AppendWord(bytes, 3);
        AppendWord(bytes, 12);
        AppendWord(bytes, 1);                  // one scope
        AppendWord(bytes, (level - 1) * 20u);  // the record of the level inside
    }
    return bytes;
}

// Three levels load as nested scopes at least two deep; 200000 levels must not be followed all the
// way, so the depth found is positive but under 100.
TEST(VordaneVariablesArchive, HostileScopeNestingIsNotFollowed)
{
    CVordaneVariables shallow;
    LoadStore(shallow, Memory(NestedScopes(3)));
    ASSERT_NE(nullptr, shallow.GetTopScope());
    EXPECT_NE(nullptr, shallow.GetTopScope()->GetTopScope());

    CVordaneVariables deep;
    LoadStore(deep, Memory(NestedScopes(200000)));
    int depth = 0;
    for (CVordaneVariables* scope = deep.GetTopScope(); scope != nullptr; scope = scope->GetTopScope())
        ++depth;
    EXPECT_GT(depth, 0);
    EXPECT_LT(depth, 100);
}

} // namespace
