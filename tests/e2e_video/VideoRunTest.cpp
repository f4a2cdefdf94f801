#include <gtest/gtest.h>

#include "tests/support/GameRun.h"
#include "tests/video_fixtures/Fixtures.h"

namespace vordane {
namespace test {
namespace {

TEST(VideoRun, TheProgramPlaysAVideoToItsEndAndGoesOn)
{
    GameRun game("");
    game.Write("system.ini", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    game.Write("movie/op.avi", ReadFile(VideoPath("colours.avi")));
    // Nothing but its end finishes it, and the game ends after it.
    game.Write("main.iet", "[video file=movie/op.avi skip=0]\n[lua]\nio.write('after the video\\n')\n[/lua]\n"
                           "[video file=movie/none.avi skip=0]\n[lua]\nio.write('after the missing one\\n')\n[/lua]\n");
    const GameRun::Result result = game.Run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "after the video\nafter the missing one\n");
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace test
} // namespace vordane
