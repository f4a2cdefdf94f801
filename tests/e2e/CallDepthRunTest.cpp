// Calls that never return, in the real program under a memory cap: a game (or a slot's queued
// blocks) whose two event handlers start each other, or whose macro calls itself, ends as the
// script says, within memory that an honest game needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/GameRun.h"

namespace vordane {
namespace {

using test::GameRun;

// Of address space: the program needs some tens of MiB; without a bound on calls the engine grew
// by some 200 MiB a second until the allocation failed. The game draws in software, so that no
// OpenGL driver of the machine, which may reserve much address space, takes part.
const char* const kMemoryCap = "ulimit -v 524288 && exec \"$0\"";
const char* const kTooDeep = "呼び出しの入れ子が1000段を超えるため、無視します。";

TEST(CallDepthRun, CallsThatNeverReturnEndWithinAMemoryCap)
{
    const struct {
        const char* what;
        std::string script;
        const char* refused;  // where the first call past the bound stood; null: nowhere
        const char* reported; // a line the game writes at its end; null: none
    } cases[] = {
        {"handlers that start each other",
         "[setoncommandskipin handler=exec command=skip]\n"
         "[setoncommandskipout handler=exec command=skip]\n"
         "[exec command=skip]\n"
         "[exit]\n",
         "main.iet(1): [setoncommandskipin] ", nullptr},
        {"a macro that calls itself", "[self]\n[debugprint data=\"$t.back\"]\n[exit]\n", "macro.iet(2): [self] ",
         "main.iet(2): debugprint 1000"},
        {"handlers that start each other 400 times",
         "[skip unread=1]\n[setoncommandskipin handler=bounce]\n[setoncommandskipout handler=bounce]\n"
         "[var name=t.left data=400]\n[exec command=skip]\n[debugprint data=\"$t.back\"]\n[exit]\n",
         nullptr, "main.iet(6): debugprint 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun game("");
        game.Write("system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=utf-8\nFORCE_SOFTWARE_RENDER=1\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
        game.Write("macro.iet",
                   "*self\n[self]\n[var name=t.back data=\"$t.back+1\"]\n[return]\n"
                   "*bounce\n[var name=t.left data=\"$t.left-1\"]\n[if estimate=\"$t.left>0\"]\n"
                   "[exec command=skip]\n[/if]\n[var name=t.back data=\"$t.back+1\"]\n[return]\n");
        game.Write("main.iet", c.script);
        const GameRun::Result result = game.Run({"-c", kMemoryCap, VORDANE_BINARY}, {}, "sh");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        std::vector<std::string> refusals;
        bool reported = false;
        for (const std::string& line : test::Lines(result.out)) {
            // Past the indentation of the calls.
            const size_t start = line.find_first_not_of(' ');
            const std::string text = start == std::string::npos ? std::string() : line.substr(start);
            if (text.find(kTooDeep) != std::string::npos) {
                refusals.push_back(text);
            }
            reported = reported || (c.reported != nullptr && text == c.reported);
        }
        if (c.refused == nullptr) {
            EXPECT_TRUE(refusals.empty()) << result.out.substr(0, 4000);
        } else {
            ASSERT_FALSE(refusals.empty()) << result.out.substr(0, 4000);
            EXPECT_EQ(refusals[0], c.refused + std::string(kTooDeep));
        }
        EXPECT_EQ(reported, c.reported != nullptr) << result.out.substr(0, 4000);
    }
}

} // namespace
} // namespace vordane
