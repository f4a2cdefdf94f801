// A stack of fonts gets no deeper than CFontProperty::kMaxStack: a game that never closes its
// [font] keeps the newest fonts, and its pages and saves stay small; a slot whose font stacks are
// deeper than the engine ever keeps them is damaged. Every page end copies the stack into the back
// log, so a slot's queue of fonts and page ends would otherwise cost work in the product of both.
#include "tests/engine/SharedSlot.h"

#include <deque>
#include <functional>
#include <string>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/text_layer/CFontProperty.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"

namespace vordane::test {

namespace {

const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません";

// A stack of count fonts, the first the default one, the others of sizes 1, 2, ...
std::deque<CFontProperty> Stack(std::size_t count)
{
    std::deque<CFontProperty> fonts(count);
    for (std::size_t i = 1; i < count; ++i) {
        fonts[i].kerning = static_cast<int32_t>(i);
    }
    return fonts;
}

// A game over a stage, so that its pages reach the back log.
class FontStackTest : public SharedSlotTest {
protected:
    void Start()
    {
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot());
        Frame(2000);
        for (int frame = 0; frame < 100 && m_engine->GetStatus() == CVordane::STATUS_RUN; ++frame) {
            Frame();
        }
    }
    // The game at its first [stop] as craft leaves it is saved, and a new run loads it: Load's
    // result.
    bool ShareOverStage(const std::function<void(CVordane&)>& craft)
    {
        Start();
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        Start();
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }
};

} // namespace

// The honest twin: a game that sets a font on every line and never closes one.
TEST_F(FontStackTest, AGameThatNeverClosesItsFontsKeepsTheNewest)
{
    std::string script;
    for (int i = 1; i <= 1000; ++i) {
        script += "[font kerning=" + std::to_string(i) + "]\n";
    }
    Write("main.iet", script + "[print data=x]\n[rp]\n[/font]\n[stop]\n[stop]\n");
    Start();
    const std::deque<CFontProperty>& stack = m_engine->GetFontStacks()[""];
    ASSERT_EQ(CFontProperty::kMaxStack - 1, stack.size());
    // The newest are kept, the [/font] popped the last one.
    EXPECT_EQ(999, stack.back().kerning);
    EXPECT_EQ(1000 - int32_t(CFontProperty::kMaxStack) + 2, stack[1].kerning);
    // The page end kept the stack for the next page's start, as deep.
    EXPECT_EQ(CFontProperty::kMaxStack, m_engine->GetSaveData()->GetPageStartFonts()[""].size()) << LogText();
    // Its save loads back.
    ASSERT_FALSE(m_engine->GetSaveData()->Save("own", true));
    ASSERT_FALSE(m_engine->GetSaveData()->Load("own")) << LogText();
    EXPECT_EQ(CFontProperty::kMaxStack - 1, m_engine->GetFontStacks()[""].size());
}

// The hostile cases: a slot's page-start stack, or the fonts of a back-log page, one deeper than the
// engine keeps is damaged; a slot's queue of thousands of fonts and page ends keeps the stack as deep as
// the game's would be.
TEST_F(FontStackTest, ASlotsFontStacksAreCutAsPlayCutsThem)
{
    // A slot written before the bound (a game that never closes [font]) loads with the stack that
    // play keeps: the first font and the newest.
    for (const std::size_t depth : {CFontProperty::kMaxStack, CFontProperty::kMaxStack + 44}) {
        SCOPED_TRACE(depth);
        ASSERT_FALSE(ShareOverStage([depth](CVordane& e) { e.GetSaveData()->GetPageStartFonts()[""] = Stack(depth); }));
        EXPECT_TRUE(LogLinesWith(kDamaged).empty()) << LogText();
        const std::deque<CFontProperty>& stack = m_engine->GetSaveData()->GetPageStartFonts()[""];
        ASSERT_EQ(CFontProperty::kMaxStack, stack.size());
        EXPECT_EQ(0, stack.front().kerning);
        EXPECT_EQ(int32_t(depth) - 1, stack.back().kerning);
        EXPECT_EQ(int32_t(depth - CFontProperty::kMaxStack) + 1, stack[1].kerning);
        // A page keeps as many fonts of its start as it closes ([/font]), and one.
        ASSERT_FALSE(ShareOverStage([depth](CVordane& e) {
            CBackLog::TagList page(depth - 1, CScriptBlock("/font"));
            page.push_back(CScriptBlock("print", "data", "x"));
            e.GetBackLog()->AddPage(e.GetStage()->m_currentMessageLayer.get(), Stack(depth), page, true, std::string());
            EXPECT_EQ(depth, e.GetBackLog()->GetFontStates().back().size());
        }));
        EXPECT_TRUE(LogLinesWith(kDamaged).empty()) << LogText();
        EXPECT_EQ(CFontProperty::kMaxStack, m_engine->GetBackLog()->GetFontStates().back().size());
    }

    ASSERT_FALSE(ShareOverStage([](CVordane& e) {
        for (int i = 0; i < 5000; ++i) {
            e.GetCaret().m_queue.push_back(Block("font", {{"kerning", std::to_string(i)}}));
        }
        for (int i = 0; i < 2000; ++i) {
            e.GetCaret().m_queue.push_back(Block("print", {{"data", "x"}}));
            e.GetCaret().m_queue.push_back(Block("rp"));
        }
    }));
    RunLoaded();
    EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
    EXPECT_LE(m_engine->GetFontStacks()[""].size(), CFontProperty::kMaxStack);
    for (const auto& fonts : m_engine->GetBackLog()->GetFontStates()) {
        EXPECT_LE(fonts.size(), CFontProperty::kMaxStack);
    }
}

} // namespace vordane::test
