// A button's handler comes back with a slot like any of its blocks, and the engine cannot tell the
// game's from one a slot wrote: after a load, a handler that writes a system variable itself is
// refused, and the line names the variable. One that calls a label of the game's script writes it
// from the game's own code, before a load and after it.
#include "tests/engine_event/EventFixture.h"

#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"

namespace vordane::eventtest {

TEST_F(EventTest, AButtonThatCallsALabelWritesASystemVariableAfterALoad)
{
    const struct {
        const char* handler;
        const char* refused;
    } cases[] = {
        {"handler=var name=s.textspeed data=77",
         "slot(2): [setonclick] セーブデータのブロックが実行できないタグをhandlerに指定しているため、無視します。 "
         "handler:var name:s.textspeed"},
        {"label=fast call=1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler);
        Start(std::string("[lyc id=fast width=100 height=100 color=FFFF0000]\n[setonclick id=fast ") + c.handler +
              "]\n[flip]\n[stop]\n[stop]\n*fast\n[var name=s.textspeed data=77]\n[return]\n");
        for (const bool loaded : {false, true}) {
            if (loaded) {
                ASSERT_FALSE(m_engine->GetSaveData()->Save("slot", true));
                m_log.clear();
                ASSERT_FALSE(m_engine->GetSaveData()->Load("slot"));
                Next();
            }
            m_engine->GetVariables()->SetText("s.textspeed", "3");
            Click(50, 50);
            const bool written = !loaded || c.refused == nullptr;
            EXPECT_EQ(written ? "77" : "3", m_engine->GetVariables()->GetText("s.textspeed")) << loaded << LogText();
            const std::vector<std::string> refusals = LogLinesWith("無視します");
            EXPECT_EQ(loaded && c.refused != nullptr ? std::vector<std::string>{c.refused} : std::vector<std::string>{},
                      refusals)
                << LogText();
        }
    }
}

} // namespace vordane::eventtest
