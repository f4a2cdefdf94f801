/*
 * A fixture for layer-event tests: it installs a settable mouse as the layer input, boots a fresh
 * engine on given script text, drives frames with clicks and moves, and reads results from the log
 * and from the save data's layer records. Marks are found by scanning every logged line for a mark
 * trace, and Describe renders blocks as flat strings so whole lists compare in one assertion.
 */
#include "tests/engine_event/EventFixture.h"

#include <regex>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/native/stage/CStage.h"

namespace vordane::eventtest {

std::string Describe(const CScriptBlock& block)
{
    std::string text = block.GetTagName();
    for (const auto& param : block.GetParams()) {
        // Example: a tag lyc with id=a and width=100 gives "lyc id=a width=100"; a block with no
        // parameters gives its tag name alone.
        text += " " + param.first + "=" + param.second;
    }
    return text;
}

void EventTest::SetUp()
{
    EngineTest::SetUp();
    ILayerInput::SetInstance(&m_mouse);
}

void EventTest::TearDown()
{
    EngineTest::TearDown();
    // The global input points at the fixture's own mouse, so it is cleared before the fixture goes
    // away.
    ILayerInput::SetInstance(nullptr);
}

void EventTest::Start(const std::string& script)
{
    m_log.clear();
    Write("main.iet", script);
    Write("macro.iet", "*mark\n[return]\n");
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    Next();
}

void EventTest::Click(int32_t x, int32_t y)
{
    m_mouse.mouse = CPoint(x, y);
    // Two frames: the one with the button down delivers the press, the next sees it up, so
    // back-to-back Clicks each make a fresh press.
    m_mouse.pressed = true;
    Next();
    m_mouse.pressed = false;
    Next();
}

void EventTest::MoveMouse(int32_t x, int32_t y)
{
    m_mouse.mouse = CPoint(x, y);
    Next();
}

std::vector<std::string> EventTest::MarkOrder() const
{
    // The trace of a script block ("main.iet(3): mark ...") or of a queued one ("  mark ...").
    static const std::regex mark(R"((^|[ :])mark .*what="([^"]*)\")");
    std::vector<std::string> names;
    for (const std::string& line : m_log) {
        std::smatch found;
        // Group 2 is the quoted value after the last what=" on the line, since .* is greedy; lines
        // with no mark trace are skipped.
        if (std::regex_search(line, found, mark)) {
            names.push_back(found[2].str());
        }
    }
    return names;
}

int32_t EventTest::Marks(const std::string& name) const
{
    int32_t count = 0;
    for (const std::string& mark : MarkOrder()) {
        count += mark == name ? 1 : 0;
    }
    return count;
}

std::shared_ptr<CLayerSet> EventTest::Node(const std::string& path)
{
    return Stage().m_rootLayer->FindChild(path);
}

std::vector<std::string> EventTest::Records(const std::string& layer)
{
    std::vector<std::string> records;
    const auto& all = m_engine->GetSaveData()->GetLayerRecords();
    const auto found = all.find(layer);
    if (found != all.end()) {
        for (const CScriptBlock& block : found->second) {
            records.push_back(Describe(block));
        }
    }
    return records;
}

} // namespace vordane::eventtest
