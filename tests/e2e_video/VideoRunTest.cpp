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
    // The [lua] blocks write as the script is read; the missing video is reported when it is met.
    EXPECT_EQ(result.out, "after the video\nafter the missing one\n"
                          "main.iet(5): [video file=\"movie/none.avi\"] 指定されたファイルは見つかりません。\n");
    EXPECT_EQ(result.err, "");
}

TEST(VideoRun, FFmpegIsLoadedByTheFirstVideoThatOpensAndNotBefore)
{
    GameRun game("");
    game.Write("system.ini", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    game.Write("movie/op.avi", ReadFile(VideoPath("colours.avi")));
    // The program's own memory map, read from inside at three points of the game.
    game.Write("main.iet",
               "[lua]\n"
               "function media_mapped(lua)\n"
               "  local found = 'no'\n"
               "  for line in io.lines('/proc/self/maps') do\n"
               "    if line:find('/libav') or line:find('/libsw') then found = 'yes' end\n"
               "  end\n"
               "  io.write('media libraries mapped: ', found, '\\n')\n"
               "end\n"
               "[/lua]\n"
               "[calllua function=media_mapped]\n"
               "[video file=movie/none.avi skip=0]\n"
               "[calllua function=media_mapped]\n"
               "[video file=movie/op.avi skip=0]\n"
               "[calllua function=media_mapped]\n");
    const GameRun::Result result = game.Run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "media libraries mapped: no\n"
                          "main.iet(11): [video file=\"movie/none.avi\"] 指定されたファイルは見つかりません。\n"
                          "media libraries mapped: no\nmedia libraries mapped: yes\n");
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace test
} // namespace vordane
