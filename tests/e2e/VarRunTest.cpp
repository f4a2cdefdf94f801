// [var] in the real program: the answers come from its own window and stage.
#include <gtest/gtest.h>

#include "tests/support/GameRun.h"

namespace vordane {
namespace {

using test::GameRun;

TEST(VarRun, TheRunningEngineAnswersItsStateQueries)
{
    GameRun game("var");
    const GameRun::Result result = game.Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "t.width=320\nt.height=240\nt.full=0\nt.os=windows\nt.tags.size=2\n"
                          "t.tags.0=font,color,FF0000,size,10\nt.tags.1=rt\nt.pieces.size=2\nt.pieces.1=b,c\n");
}

} // namespace
} // namespace vordane
