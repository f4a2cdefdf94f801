// A shared slot of a few hundred bytes, loaded by the real program, that starts the game's macro
// "spinjump": a call of the game's spin() for the slot's f.n, a [jump] on within the macro, and
// spin() again. With f.n a trillion the program ran until it was killed: the first call stopped at
// the slot's bound, the second ran as the game's own. Now both stop, the bound says so once, and
// the game goes on and ends. Beside it the same slot with f.n a thousand, whose two calls end.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/script/CScriptBlock.h"
#include "projects/vordane/engine/CVordane.h"
#include "tests/support/GameRun.h"

namespace vordane {
namespace {

using test::GameRun;

// The bound's line, named by the [calllua] of the macro that met it.
const char* const kOverBound = "macro.iet(2): [Lua] セーブデータからの処理が";

CScriptBlock SlotBlock(const std::string& tag, const std::map<std::string, std::string>& params)
{
    CScriptBlock made(tag, 7);
    made.GetParams().insert(params.begin(), params.end());
    return made;
}

// A slot whose position stands at block 2 of main.iet, with f.n set and the macro queued there.
std::string Slot(const std::string& n)
{
    CVordane::CCaret caret("main.iet", 2);
    caret.m_queue.push_back(SlotBlock("var", {{"name", "f.n"}, {"data", n}}));
    caret.m_queue.push_back(SlotBlock("spinjump", {}));
    CSerializer archive;
    archive.Write(caret, 3);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    return std::string("BOWS\xE8\x03\0\0", 8) +
        std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<std::size_t>(buffer->size));
}

TEST(SlotLuaRun, TheGamesMacroASlotStartsStaysChargedAcrossItsJumpAndTheGameGoesOn)
{
    struct Row {
        const char* what;
        const char* n;
        // The calls of spin() that end, and the bound's lines.
        int spins;
        std::size_t lines;
    };
    const Row rows[] = {
        {"a slot asking a trillion rounds", "1000000000000", 0, 1},
        {"a slot asking a thousand rounds", "1000", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GameRun game("");
        game.Write(
            "system.ini",
            "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=utf-8\nFORCE_SOFTWARE_RENDER=1\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
        // Block 2 goes on where the loaded slot stands; a load that fails ends the game at block 1.
        game.Write("main.iet",
                   "[load file=slot]\n[exit]\n[debugprint data=goes-on]\n[exit]\n[lua]\n"
                   "function spin(lua, t)\n"
                   "  local x = 0\n"
                   "  for i = 1, tonumber(t.n) do x = x + i end\n"
                   "  lua:debug('spun')\n"
                   "end\n"
                   "[/lua]\n");
        game.Write("macro.iet",
                   "*spinjump\n[calllua function=spin n=$f.n]\n[jump label=again]\n*again\n"
                   "[calllua function=spin n=$f.n]\n[return]\n");
        game.Write("slot", Slot(row.n));
        const GameRun::Result result = game.Run();
        EXPECT_EQ(result.status, 0) << result.err.substr(0, 2000);
        EXPECT_EQ(result.err, "");
        int spins = 0;
        std::size_t lines = 0;
        bool wentOn = false;
        for (const std::string& line : test::Lines(result.out)) {
            const std::size_t start = line.find_first_not_of(' ');
            const std::string text = start == std::string::npos ? std::string() : line.substr(start);
            spins += text == "Lua: spun" ? 1 : 0;
            lines += text.rfind(kOverBound, 0) == 0 ? 1 : 0;
            wentOn = wentOn || text == "main.iet(3): debugprint goes-on";
        }
        EXPECT_EQ(row.spins, spins) << result.out.substr(0, 4000);
        EXPECT_EQ(row.lines, lines) << result.out.substr(0, 4000);
        EXPECT_TRUE(wentOn) << result.out.substr(0, 4000);
    }
}

} // namespace
} // namespace vordane
