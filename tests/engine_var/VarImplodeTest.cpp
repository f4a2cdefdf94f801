// [var system=implode]: the joined text follows the elements that are stored, whatever size the
// list claims, and is bounded as an expression's text is.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "classes/common/script/CCompute.h"
#include "classes/common/script/CVordaneVariables.h"
#include "tests/engine_var/VarTagFixture.h"

namespace vordane::vartest {
namespace {

typedef VarTagTest VarImplode;

const char* const kTooLarge =
    "main.iet(7): [var system=\"implode\"] 結合する文字列が大きすぎるため、空の文字列とします。";

// The join as it is defined, one step per index: every index below the size, an absent element
// joining as nothing.
std::string JoinEveryIndex(CVordaneVariables& variables, const std::string& array, const std::string& delimiter)
{
    std::string joined;
    const int32_t count = variables.GetInt(array + ".size");
    for (int32_t i = 0; i < count; ++i) {
        joined += (i > 0 ? delimiter : std::string()) + variables.GetText(array + "." + std::to_string(i));
    }
    return joined;
}

// Lists whose size is below, at and far above the variables stored (the store then reads its names
// instead of looking up each index): each joins as the definition does. Only names of decimal
// digits alone are elements, and an element of the macro's own scope hides the global one, as
// every read of a variable finds it.
TEST_F(VarImplode, OnlyStoredElementsAreVisitedAndTheJoinIsAsDefined)
{
    StartGame();
    CVordaneVariables& variables = *m_engine->GetVariables();
    const struct {
        const char* what;
        int32_t size;
        std::map<std::string, std::string> elements;
        bool local;
    } cases[] = {
        {"a full list", 3, {{"0", "x"}, {"1", "y"}, {"2", "z"}}, false},
        {"a gap", 3, {{"0", "x"}, {"2", "z"}}, false},
        {"elements at and beyond the size", 2, {{"0", "x"}, {"2", "z"}, {"3", "w"}}, false},
        {"a size beyond the stored variables", 40, {{"0", "x"}, {"7", "y"}, {"39", "z"}, {"40", "no"}}, false},
        {"names that are no index",
         40,
         {{"01", "a"},
          {"+1", "b"},
          {" 1", "c"},
          {"1x", "d"},
          {"-1", "e"},
          {"", "f"},
          {"2147483648", "g"},
          {"00", "h"},
          {"3", "kept"}},
         false},
        {"no element at all", 50, {}, false},
        {"a negative size", -5, {{"0", "x"}}, false},
        {"local elements", 3, {{"1", "local"}, {"2", "only local"}}, true},
        {"local elements of a long list", 30, {{"1", "local"}, {"4", "only local"}}, true},
    };
    for (const auto& c : cases) {
        for (const char* delimiter : {",", "", " / "}) {
            SCOPED_TRACE(std::string(c.what) + " [" + delimiter + "]");
            variables.Erase("");
            variables.ClearScopes();
            variables.SetInt("a.size", c.size);
            variables.SetText("a.1", "global");
            if (c.local) {
                variables.PushScope();
            }
            for (const auto& element : c.elements) {
                (c.local ? *variables.GetTopScope() : variables).SetText("a." + element.first, element.second);
            }
            const std::string expected = JoinEveryIndex(variables, "a", delimiter);
            Var({{"name", "t.r"}, {"system", "implode"}, {"source", "a"}, {"delimiter", delimiter}});
            EXPECT_EQ(Text("t.r"), expected);
            EXPECT_TRUE(TakeLog().empty());
        }
    }
}

// A size of two billion is no two billion steps: with an empty delimiter the stored elements join
// at once; with any other the delimiters alone pass the bound on an expression's text, and the
// result is the empty text with a line in the log, as an expression's.
TEST_F(VarImplode, AHugeSizeCostsNoStepPerIndex)
{
    StartGame();
    CVordaneVariables& variables = *m_engine->GetVariables();
    variables.SetInt("a.size", 2000000000);
    variables.SetText("a.0", "x");
    variables.SetText("a.1999999999", "z");
    variables.SetText("a.2000000000", "beyond");
    Var({{"name", "t.r"}, {"system", "implode"}, {"source", "a"}, {"delimiter", ""}});
    EXPECT_EQ(Text("t.r"), "xz");
    EXPECT_TRUE(TakeLog().empty());
    for (const char* delimiter : {",", ", "}) {
        variables.SetText("t.r", "unset");
        Var({{"name", "t.r"}, {"system", "implode"}, {"source", "a"}, {"delimiter", delimiter}});
        EXPECT_EQ(Text("t.r"), "");
        EXPECT_EQ(TakeLog(), std::vector<std::string>{kTooLarge});
    }
}

// The bound counts the delimiters and the elements' texts together: a join of exactly the bound is
// made, one byte more gives the empty text and the log line.
TEST_F(VarImplode, TheJoinedTextIsBoundedAsAnExpressionsText)
{
    StartGame();
    CVordaneVariables& variables = *m_engine->GetVariables();
    const std::size_t limit = CCompute::kTextLimit;
    const std::string half(limit / 2, 'h');
    // The joined text when it is within the bound.
    const struct {
        const char* what;
        int32_t size;
        std::vector<std::string> elements;
        const char* delimiter;
        std::string joined;
    } cases[] = {
        {"delimiters of the bound", int32_t(limit + 1), {}, ",", std::string(limit, ',')},
        {"a delimiter more", int32_t(limit + 2), {}, ",", ""},
        {"two halves", 2, {half, half}, "", half + half},
        {"two halves and a delimiter", 2, {half, half}, ",", ""},
        {"an element and the delimiters", int32_t(limit - 1), {"ab"}, ",", "ab" + std::string(limit - 2, ',')},
        {"a longer element and the delimiters", int32_t(limit - 1), {"abc"}, ",", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        variables.Erase("a");
        variables.SetInt("a.size", c.size);
        for (std::size_t i = 0; i < c.elements.size(); ++i) {
            variables.SetText("a." + std::to_string(i), c.elements[i]);
        }
        variables.SetText("t.r", "unset");
        Var({{"name", "t.r"}, {"system", "implode"}, {"source", "a"}, {"delimiter", c.delimiter}});
        if (!c.joined.empty()) {
            EXPECT_EQ(Text("t.r").size(), limit);
            EXPECT_TRUE(Text("t.r") == c.joined);
            EXPECT_TRUE(TakeLog().empty());
        } else {
            EXPECT_EQ(Text("t.r"), "");
            EXPECT_EQ(TakeLog(), std::vector<std::string>{kTooLarge});
        }
    }
}

// The game's own list of 5000 items comes back exact from explode and implode, with any delimiter.
TEST_F(VarImplode, ALargeListOfTheGameRoundTrips)
{
    StartGame();
    for (const std::string delimiter : {",", "", " / "}) {
        SCOPED_TRACE("[" + delimiter + "]");
        std::string list;
        for (int i = 0; i < 5000; ++i) {
            list += (i > 0 ? "|" : "") + std::string("item") + std::to_string(i);
        }
        Var({{"name", "t.e"}, {"system", "delete"}});
        Var({{"name", "t.e"}, {"system", "explode"}, {"source", list}, {"delimiter", "|"}});
        ASSERT_EQ(Int("t.e.size"), 5000);
        Var({{"name", "t.r"}, {"system", "implode"}, {"source", "t.e"}, {"delimiter", delimiter}});
        std::string joined;
        for (int i = 0; i < 5000; ++i) {
            joined += (i > 0 ? delimiter : std::string()) + "item" + std::to_string(i);
        }
        EXPECT_EQ(Text("t.r"), joined);
        Var({{"name", "t.r"}, {"system", "implode"}, {"source", "t.e"}, {"delimiter", "|"}});
        EXPECT_EQ(Text("t.r"), list);
        EXPECT_TRUE(TakeLog().empty());
    }
}

} // namespace
} // namespace vordane::vartest
