// A shared slot of some 50 KB whose queued blocks double a variable the slot keeps to 8 MiB and
// copy it 600 times (4.8 GiB), loaded by the real program under an address cap of 4 GiB: the
// variable and its copies stop at the bound of what a save may keep, the game goes on, and its
// next save is written.
#include <gtest/gtest.h>

#include <cstdint>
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

const char* const kMemoryCap = "ulimit -v 4194304 && exec \"$0\"";
const char* const kOverKept = "slot(7): [var] セーブデータから作る変数や記録が次のセーブに残せる上限（4096 KiB）";
const char* const kOverWork = "slot(7): [var] セーブデータからの処理が上限（";

CScriptBlock Var(const std::string& name, const std::string& data)
{
    CScriptBlock made("var", 7);
    made.GetParams()["name"] = name;
    made.GetParams()["data"] = data;
    return made;
}

// A slot whose position stands at block 2 of main.iet, with the blocks queued there.
std::string Slot()
{
    CVordane::CCaret caret("main.iet", 2);
    caret.m_queue.push_back(Var("f.a", "x"));
    for (int i = 0; i < 23; ++i) {
        caret.m_queue.push_back(Var("f.a", "$f.a+f.a"));
    }
    for (int i = 0; i < 600; ++i) {
        caret.m_queue.push_back(Var("f.b" + std::to_string(i), "$f.a"));
    }
    CSerializer archive;
    archive.Write(caret, 3);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    return std::string("BOWS\xE8\x03\0\0", 8) +
        std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<std::size_t>(buffer->size));
}

TEST(SlotTextRun, ASlotThatDoublesAndCopiesATextStopsAtTheKeptBoundWithinAnAddressCap)
{
    GameRun game("");
    game.Write(
        "system.ini",
        "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=utf-8\nFORCE_SOFTWARE_RENDER=1\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    // Block 2 goes on where the loaded slot stands; a load that fails ends the game at block 1.
    game.Write("main.iet", "[load file=slot]\n[exit]\n[save file=next]\n[debugprint data=goes-on]\n[exit]\n");
    const std::string slot = Slot();
    ASSERT_LT(slot.size(), 64u * 1024);
    game.Write("slot", slot);
    const GameRun::Result result = game.Run({"-c", kMemoryCap, VORDANE_BINARY}, {}, "sh");
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 2000);
    EXPECT_EQ(result.err, "");
    std::size_t kept = 0;
    std::size_t work = 0;
    bool wentOn = false;
    for (const std::string& line : test::Lines(result.out)) {
        const std::size_t start = line.find_first_not_of(' ');
        const std::string text = start == std::string::npos ? std::string() : line.substr(start);
        kept += text.rfind(kOverKept, 0) == 0 ? 1 : 0;
        work += text.rfind(kOverWork, 0) == 0 ? 1 : 0;
        wentOn = wentOn || text == "main.iet(4): debugprint goes-on";
    }
    // The doublings past 2 MiB and every copy stop at the kept bound or, once the texts its
    // expressions built have taken the work of the slot's blocks, at that bound: each says so
    // once while it stays reached for the 600 blocks after, and again only after a second of the
    // frames' clock without a stop, which one slow frame of a busy machine makes. So each line
    // comes at most once a second: never one per block.
    EXPECT_GE(kept, 1u) << result.out.substr(0, 4000);
    EXPECT_LE(kept, result.MostTellings()) << result.milliseconds << " ms\n" << result.out.substr(0, 4000);
    EXPECT_LE(work, result.MostTellings()) << result.milliseconds << " ms\n" << result.out.substr(0, 4000);
    EXPECT_TRUE(wentOn) << result.out.substr(0, 4000);
    EXPECT_TRUE(game.Exists("next"));
}

} // namespace
} // namespace vordane
