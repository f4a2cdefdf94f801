// Small members of the engine that tags and the text entry share.
#include "tests/support/EngineTest.h"

#include "classes/common/script/CVordaneVariables.h"

namespace vordane::test {
namespace {

TEST(CVordaneTest, PercentToFixedTruncatesTheWholeAndThePartEachTowardZero)
{
    const struct {
        int32_t percent;
        int32_t fixed;
    } cases[] = {
        {100, 65536}, {50, 32768}, {150, 98304},  {33, 21626},    {1, 655},
        {0, 0},       {-1, -655},  {-50, -32768}, {-150, -98304},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fixed, CVordane::PercentToFixed(c.percent)) << c.percent;
    }
}

TEST_F(EngineTest, TheTextEntrysVariableIsSetInTheMainTableEvenInsideAMacro)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    CVordaneVariables& variables = *m_engine->GetVariables();
    // A macro whose own parameter has the entry's variable name.
    variables.PushScope()->SetText("name", "parameter");
    m_engine->SetVariable("name", "typed");
    EXPECT_EQ("parameter", variables.GetText("name")) << "the macro still sees its parameter";
    variables.PopScope();
    EXPECT_EQ("typed", variables.GetText("name"));
}

} // namespace
} // namespace vordane::test
