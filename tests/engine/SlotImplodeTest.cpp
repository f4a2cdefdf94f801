// A slot's list may claim any size: [var system=implode] of it, queued by the slot or run by the
// game after the load, visits only the elements that are stored and ends at the bound on an
// expression's text, and the game goes on. The game's own lists come back from its slots and join
// exactly as before.
#include "tests/engine/SharedSlot.h"

#include <map>
#include <string>

#include "classes/common/script/CVordaneVariables.h"

namespace vordane::test {

namespace {

const char* const kTooLarge = "[var system=\"implode\"] 結合する文字列が大きすぎるため、空の文字列とします。";

// The game's list of 5000 items, "item0|item1|...".
std::string GamesList()
{
    std::string list;
    for (int i = 0; i < 5000; ++i) {
        list += (i > 0 ? "|" : "") + std::string("item") + std::to_string(i);
    }
    return list;
}

class SlotImplodeTest : public SharedSlotTest {};

} // namespace

// A 0.27 KB slot with f.x.size at two billion and one queued implode of it, and a slot that sets
// only the size of the game's own list, which the game joins after the load: each ends at once
// with the empty text and one line in the log (it took 100 s, or ended the engine, when every
// index was a step). With an empty delimiter the stored elements join at once. The honest rows
// are the game's own slot, whose 5000 items its script joins exactly.
TEST_F(SlotImplodeTest, ASlotsListSizeCostsNothingPerIndex)
{
    Write("main.iet",
          "[stop]\n[var name=f.joined system=implode source=f.list delimiter=\"|\"]\n"
          "[var name=f.after data=1]\n[stop]\n");
    const std::map<std::string, std::string> sparse = {
        {"f.x.size", "2000000000"}, {"f.x.0", "a"}, {"f.x.1999999999", "b"}, {"f.list.size", "1"}, {"f.list.0", "c"}};
    const struct {
        const char* what;
        // The slot's variables; none for the game's own slot, whose list its script makes.
        std::map<std::string, std::string> variables;
        // The delimiter of the implode of f.x the slot queues, if it queues one.
        const char* queued;
        std::string queuedResult;
        std::string gamesResult;
        bool bounded;
    } cases[] = {
        {"a queued implode", sparse, ",", "", "c", true},
        {"a queued implode of \", \"", sparse, ", ", "", "c", true},
        {"a queued implode without delimiter", sparse, "", "ab", "c", false},
        {"the game's implode", {{"f.list.size", "2000000000"}}, nullptr, "", "", true},
        {"the game's own list", {}, nullptr, "", GamesList(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Share([&](CVordane& e) {
            if (c.variables.empty()) {
                e.ExecuteTag(
                    Block("var",
                          {{"name", "f.list"}, {"system", "explode"}, {"source", GamesList()}, {"delimiter", "|"}}),
                    false);
            }
            for (const auto& variable : c.variables) {
                e.GetVariables()->SetText(variable.first, variable.second);
            }
            if (c.queued != nullptr) {
                e.GetCaret().m_queue.push_back(
                    Block("var", {{"name", "f.r"}, {"system", "implode"}, {"source", "f.x"}, {"delimiter", c.queued}}));
            }
        }));
        RunLoaded();
        CVordaneVariables& variables = *m_engine->GetVariables();
        EXPECT_EQ(1, variables.GetInt("f.after")) << LogText();
        EXPECT_TRUE(variables.GetText("f.r") == c.queuedResult);
        EXPECT_TRUE(variables.GetText("f.joined") == c.gamesResult);
        EXPECT_EQ(c.bounded ? 1u : 0u, LogLinesWith(kTooLarge).size()) << LogText();
    }
}

} // namespace vordane::test
