// A shared slot whose queued blocks make a thousand message layers, each printing in a font of
// the machine, loaded by the real program under an address cap of 4 GiB: what the slot builds
// stops at the engine's bound, and the game goes on to its end.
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

// Of address space. Each face of an installed font maps its whole file (some MiB), so that a
// thousand of them pass the cap; the bound lets the slot map a few dozen.
const char* const kMemoryCap = "ulimit -v 4194304 && exec \"$0\"";
const char* const kOverBound =
    "slot(7): [print] セーブデータから作るものがメモリの上限（512 MiB）を超えるため、超えた分は作りません。";
const char* const kOverTime = "セーブデータからの処理が時間の上限（";

CScriptBlock Block(const char* tag, const std::string& name = std::string(), const std::string& value = std::string())
{
    CScriptBlock made(tag, 7);
    if (!name.empty()) {
        made.GetParams()[name] = value;
    }
    return made;
}

// A slot whose position stands at block 2 of main.iet, with the blocks queued there.
std::string Slot()
{
    CVordane::CCaret caret("main.iet", 2);
    for (int i = 0; i < 1000; ++i) {
        caret.m_queue.push_back(Block("chgmsg", "id", "m" + std::to_string(i)));
        CScriptBlock font = Block("font", "width", "8192");
        font.GetParams()["height"] = "8192";
        caret.m_queue.push_back(font);
        caret.m_queue.push_back(Block("print", "data", "あ"));
    }
    CSerializer archive;
    archive.Write(caret, 3);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    return std::string("BOWS\xE8\x03\0\0", 8) +
        std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<std::size_t>(buffer->size));
}

TEST(SlotMemoryRun, AThousandMessageLayersOfASlotStopAtTheBoundWithinAnAddressCap)
{
    GameRun game("");
    game.Write(
        "system.ini",
        "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=utf-8\nFORCE_SOFTWARE_RENDER=1\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    // Block 2 goes on where the loaded slot stands; a load that fails ends the game at block 1.
    game.Write("main.iet", "[load file=slot]\n[exit]\n[debugprint data=goes-on]\n[exit]\n");
    game.Write("slot", Slot());
    const GameRun::Result result = game.Run({"-c", kMemoryCap, VORDANE_BINARY}, {}, "sh");
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 2000);
    EXPECT_EQ(result.err, "");
    bool stopped = false;
    bool wentOn = false;
    for (const std::string& line : test::Lines(result.out)) {
        // Past the indentation of the calls.
        const std::size_t start = line.find_first_not_of(' ');
        const std::string text = start == std::string::npos ? std::string() : line.substr(start);
        // The slot's blocks also have seconds of the engine's time: a machine too busy to build
        // that much within them stops the slot at the time bound first.
        stopped = stopped || text == kOverBound ||
            (text.rfind("slot(7): [", 0) == 0 && text.find(kOverTime) != std::string::npos);
        wentOn = wentOn || text == "main.iet(3): debugprint goes-on";
    }
    EXPECT_TRUE(stopped) << result.out.substr(0, 4000);
    EXPECT_TRUE(wentOn) << result.out.substr(0, 4000);
}

} // namespace
} // namespace vordane
