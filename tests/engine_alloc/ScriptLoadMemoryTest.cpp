// Memory that runs out while a save's block loads a script (its parse, past what the program may
// take) ends that block, and leaves nothing half-made: the script is not stored, no name waits for
// it, and the game's own next use of the file loads it whole, its Lua run once.
#include "tests/engine/SharedSlot.h"

#include <string>

#include "tests/engine_alloc/Allocations.h"

namespace vordane::test {

namespace {

const char* const kOutOfMemory = "メモリが足りないため、このブロックの実行をやめます。";

class ScriptLoadMemoryTest : public SharedSlotTest {};

} // namespace

// big.iet's text (800 KB, 200,000 blocks) is read whole; its parse then needs a table of blocks
// past 1 MiB, which fails. A slot's queued [call] by either spelling, then the game's own load of it.
TEST_F(ScriptLoadMemoryTest, AScriptWhoseParseRanOutOfMemoryLoadsLater)
{
    // Its [lua] counts its runs in the game's Lua state, which outlives every load.
    std::string big = "[lua]\nloads = (loads or 0) + 1\n[/lua]\n";
    while (big.size() < 800 * 1024) {
        big += "[a]\n";
    }
    Write("big.iet", big + "*m\n[return]\n");
    for (const char* spelling : {"big.iet", "./big"}) {
        ASSERT_FALSE(Share([spelling](CVordane& e) {
            e.GetCaret().m_queue.push_back(Block("call", {{"file", spelling}, {"label", "m"}}));
        }));
        {
            const FailingAllocations failing(1024 * 1024);
            RunLoaded();
        }
        EXPECT_EQ(1u, LogLinesWith(std::string("shared(7): [call] ") + kOutOfMemory).size()) << spelling << "\n"
                                                                                            << LogText();
        EXPECT_EQ(0u, m_engine->GetScripts().count("big.iet")) << spelling;
        EXPECT_EQ(0u, m_engine->GetLabels().count("big.iet")) << spelling;
        EXPECT_FALSE(m_engine->LuaDoString("assert(loads == nil)")) << spelling;

        std::string name = "big";
        ASSERT_FALSE(m_engine->LoadScript(name)) << spelling << "\n" << LogText();
        EXPECT_EQ("big.iet", name);
        std::string other = "./big.iet";
        ASSERT_FALSE(m_engine->LoadScript(other)) << spelling;
        EXPECT_EQ("big.iet", other);
        EXPECT_EQ(1u, m_engine->GetLabels().at("big.iet").count("m"));
        EXPECT_FALSE(m_engine->LuaDoString("assert(loads == 1)")) << spelling;
    }
}

} // namespace vordane::test
