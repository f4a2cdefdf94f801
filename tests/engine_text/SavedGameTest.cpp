// Saved games of whole scenarios: a slot saved, the program quit and started again, and the slot
// loaded gives back the same screen, state and sounds; pages end shown or hidden as they were;
// slots made by others (crafted, truncated) load safely or not at all.
#include "tests/engine_text/TextTagFixture.h"

#include <deque>
#include <functional>
#include <memory>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/WaveFile.h"
#include "tests/support/Surfaces.h"

namespace vordane::texttest {

namespace {

class SavedGameTest : public TextTagTest {
protected:
    void SetUp() override
    {
        TextTagTest::SetUp();
        WritePng("bg.png", *test::SolidSurface(200, 100, 0xFF204080));
        WritePng("dot.png", *test::SolidSurface(20, 20, 0xFFFFC000));
        WritePng("glyph.png", *test::SolidSurface(8, 8, 0xFF00FF00));
        Write("bgm/theme.wav", test::WaveFile(std::vector<int16_t>(8000, 2000)));
        Write("se/rain.wav", test::WaveFile(std::vector<int16_t>(8000, 500)));
        Write("se/click.wav", test::WaveFile(std::vector<int16_t>(800, 500)));
    }

    CVordaneVariables& Variables() { return *m_engine->GetVariables(); }
};

// A scene with two layers in a container whose properties are recorded before theirs (by name
// order), a hidden layer moved by a tween that runs for ever, a second message layer placed in
// the tree, looping music and rain, a click-wait glyph, fonts, ruby and a page in the back log,
// saved from inside a call.
const char* const kScene =
    "[&linetag allow=0]\n"
    "[lyc id=scene.bg file=bg.png]\n"
    "[lyc id=scene.dot file=dot.png]\n"
    "[lyprop id=scene.dot left=10 top=10]\n"
    "[lyprop id=scene left=20 top=300 alpha=200]\n"
    "[lyprop id=scene left=30]\n"
    "[lyc id=glyph file=glyph.png]\n"
    "[lyprop id=glyph left=600 top=440]\n"
    "[glyph layer=glyph]\n"
    "[lyc id=float file=dot.png]\n"
    "[lyprop id=float visible=0]\n"
    "[lytween id=float param=left from=0 to=400 time=1000 loop=-1]\n"
    "[splay file=bgm/theme]\n"
    "[seplay id=rain file=se/rain loop=1]\n"
    "[seplay id=click file=se/click]\n"
    "[chgmsg id=side layered=1][fontinit][font left=400 top=20]" SJIS_A SJIS_I "[/chgmsg]\n"
    "[flip]\n"
    "old page[rp]\n"
    "[font size=12]" SJIS_A "[/font]" SJIS_I "[rt]\n"
    "[call label=sub]\n"
    "[exit]\n"
    "*sub\n"
    "[ruby text=" SJIS_RU "]" SJIS_KAN "[/ruby]" SJIS_U "[@]\n"
    "[stop]\n"
    "[return]\n";

} // namespace

TEST_F(SavedGameTest, ALoadedSlotShowsAndPlaysWhatWasSaved)
{
    Start(kScene);
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Frame();
    Variables().SetInt("score", 42);
    Variables().SetText("t.scratch", "gone");
    m_engine->SetAutoModeAllowed(true);
    m_engine->SetAutoMode(true, false);
    const std::vector<uint32_t> saved = Capture();
    ASSERT_NE(0x000000u, saved[(300 + 50) * 640 + 30 + 50]) << "the scene is drawn";
    ASSERT_EQ(1u, m_engine->GetSaveData()->GetLayerRecords().at("scene").size());
    ASSERT_EQ(1u, m_engine->GetCallStack().size());
    const int32_t returnTo = m_engine->GetCallStack().back().m_index;
    const int32_t position = m_engine->GetCaret().m_index;
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    ASSERT_FALSE(Restart("slot1")) << LogText();
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText();
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Frame();
    EXPECT_TRUE(SameScreen(saved, Capture()));

    EXPECT_EQ(42, Variables().GetInt("score"));
    EXPECT_EQ(nullptr, Variables().Find("t.scratch"));
    EXPECT_EQ(position, m_engine->GetCaret().m_index);
    ASSERT_EQ(1u, m_engine->GetCallStack().size());
    EXPECT_EQ(returnTo, m_engine->GetCallStack().back().m_index);
    EXPECT_TRUE(m_engine->IsAutoModeAllowed());
    EXPECT_FALSE(m_engine->IsAutoMode());
    // The looping sounds play again; the one played once does not.
    ASSERT_NE(0, m_engine->GetMusicSoundId());
    EXPECT_NE(0, m_engine->GetMusicManager()->IsPlaying(m_engine->GetMusicSoundId()));
    ASSERT_EQ(1u, m_engine->GetEffectChannels().count("rain"));
    EXPECT_NE(0, m_engine->GetEffectManager()->IsPlaying(m_engine->GetEffectChannels().at("rain")));
    EXPECT_EQ(0u, m_engine->GetEffectChannels().count("click"));
    // The tween that runs for ever runs again.
    const std::shared_ptr<CLayerSet> moving = Stage().m_rootLayer->FindChild("float");
    ASSERT_NE(nullptr, moving);
    const int32_t left = moving->GetX();
    Frame(m_now + 250);
    EXPECT_NE(left, moving->GetX());
    Frame(m_now + 5000);
    EXPECT_NE(left, moving->GetX()) << "still running after its first rounds";
    // The page already ended is in the back log again.
    ASSERT_EQ(1u, m_engine->GetBackLog()->GetPages().size());
    // The fixture's header begins the page with [fontinit].
    const CBackLog::TagList& oldPage = m_engine->GetBackLog()->GetTagLists().front();
    ASSERT_EQ(2u, oldPage.size());
    EXPECT_EQ("fontinit", oldPage[0].GetTagName());
    EXPECT_EQ("old page", oldPage[1].GetParams().at("data"));

    // The loaded game goes on: the click returns from the call.
    Click();
    Click();
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
}

// A [fontinit] of the page sets, when the page is loaded, the font it set when it ran, not the
// default font that was in force when the game was saved.
TEST_F(SavedGameTest, APageLoadsInTheFontItsFontInitSet)
{
    Start("[fontdefault color=80FFFF]\n[fontinit]\n" SJIS_A "\n[fontdefault color=FFFF00]\n[stop]\n");
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    const std::vector<uint32_t> saved = Capture();
    ASSERT_NE(0x000000u, saved[10 * 640 + 10]) << "the text is drawn";
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    ASSERT_FALSE(Restart("slot1")) << LogText();
    Frame();
    EXPECT_TRUE(SameScreen(saved, Capture()));
}

TEST_F(SavedGameTest, APageLoadsHiddenWhenItEndedHidden)
{
    struct Case {
        const char* scene;
        bool hidden;
    };
    const Case cases[] = {{"[sceout]", true}, {"[sceout][scein]", false}, {"", false}, {"[scein][sceout]", true}};
    for (const Case& c : cases) {
        CPackFile::ClearCache();
        Start(std::string("[scetween mode=add type=hide param=alpha diff=-255 time=100]\n"
                          "[scetween mode=add type=show param=alpha diff=-255 time=100]\n" SJIS_A SJIS_I)
              + c.scene + "\n[stop]\n");
        ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << c.scene;
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
        ASSERT_FALSE(Restart("slot1"));
        const std::vector<int32_t> hidden = {0, 0};
        const std::vector<int32_t> shown = {255, 255};
        auto alphas = [this] {
            std::vector<int32_t> values;
            for (const auto& line : MessageLayer().GetLines()) {
                for (const auto& block : line->GetBlocks()) {
                    for (const auto& ch : block->GetBodyChars()) {
                        values.push_back(ch->GetAlpha());
                    }
                }
            }
            return values;
        };
        // Either way the characters begin hidden: finished hide tweens, or show tweens that start.
        EXPECT_EQ(hidden, alphas()) << c.scene;
        EXPECT_EQ(c.hidden, MessageLayer().IsTweenFinished()) << c.scene;
        Frame();
        Frame(m_now + 200);
        EXPECT_EQ(c.hidden ? hidden : shown, alphas()) << c.scene;
        m_engine.reset();
    }
}

TEST_F(SavedGameTest, ASlotWithoutTheBackLogOrLoopingMusicLoadsWithNeither)
{
    Start("[&linetag allow=0]\n"
          "first[rp]\n"
          "[splay file=bgm/theme loop=0]\n"
          "second[@]\n"
          "[stop]\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    ASSERT_EQ(1u, m_engine->GetBackLog()->GetPages().size());
    ASSERT_NE(0, m_engine->GetMusicSoundId()) << LogText();
    // The automatic save of a click wait leaves the back log out.
    m_engine->SetAutoSaveMode(2);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    ASSERT_TRUE(Exists("save/autosave.dat"));

    ASSERT_FALSE(Restart("autosave.dat"));
    EXPECT_TRUE(m_engine->GetBackLog()->GetPages().empty());
    EXPECT_EQ(0, m_engine->GetMusicSoundId());
    EXPECT_TRUE(AnyInk(0, 0, 200, 24)) << "the page itself is back";
}

TEST_F(SavedGameTest, ARubyUnitCarriedToTheNextPageIsPrintedOnce)
{
    Start("[font width=48 height=36 rubysize=12]\n" SJIS_A SJIS_I "[ruby text=" SJIS_RU SJIS_BI "]" SJIS_KAN
          "[/ruby]\n@\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ((std::vector<std::string>{"fontinit", "font", "print"}), PageTagNames())
        << "the unit waits for the next page";
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    ASSERT_FALSE(Restart("slot1"));
    EXPECT_TRUE(LogLinesWith("rubyタグ").empty()) << LogText();
    Click();
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ(kInk, Pixel(0, 0));
    EXPECT_EQ(kInk, Pixel(23, 35));
    EXPECT_EQ(kBlack, Pixel(30, 20)) << "the base text once";
}

TEST_F(SavedGameTest, QueuedBlocksThatNarrowTheTextAreaRunAfterTheLoad)
{
    Start("[stop]\n");
    CVordane::CCaret& caret = m_engine->GetCaret();
    caret.m_queue.emplace_back("font", 0);
    caret.m_queue.back().GetParams() = {{"size", "24"}, {"width", "200"}};
    caret.m_queue.emplace_back("print", "data", "ab (", 0);
    caret.m_queue.emplace_back("font", 0);
    caret.m_queue.back().GetParams() = {{"size", "12"}, {"width", "10"}};
    caret.m_queue.emplace_back("print", "data", "x", 0);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    ASSERT_FALSE(Restart("slot1")) << LogText();
    Frame();
    EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
    // The bracket carried to the next line no longer fits it; "x" stands there alone.
    EXPECT_EQ(1u, LogLinesWith("このシナリオブロックは単体で一行に収まらないため無視されます。(()").size()) << LogText();
    EXPECT_EQ(2u, MessageLayer().GetLines().size());
    EXPECT_EQ(kInk, Pixel(5, 24 + 11));
}

TEST_F(SavedGameTest, QueuedBlocksThatDropFadingTextEndItsTweens)
{
    // The slot's queue prints text that fades in slowly from a timed wait, then makes the area
    // narrower than a bracket of it; the fade list comes from the slot too.
    Start("[scetween mode=add type=in param=alpha diff=-255 time=100000]\n[stop]\n");
    CVordane::CCaret& caret = m_engine->GetCaret();
    caret.m_queue.emplace_back("font", 0);
    caret.m_queue.back().GetParams() = {{"size", "48"}, {"width", "200"}};
    caret.m_queue.emplace_back("print", "data", "ab (", 0);
    caret.m_queue.emplace_back("wait", "time", "1", 0);
    caret.m_queue.emplace_back("font", 0);
    caret.m_queue.back().GetParams() = {{"size", "12"}, {"width", "10"}};
    caret.m_queue.emplace_back("print", "data", "x", 0);
    caret.m_queue.emplace_back("wait", "time", "1", 0);
    caret.m_queue.emplace_back("rp", 0);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    ASSERT_FALSE(Restart("slot1")) << LogText();
    Frame();
    ASSERT_EQ(CVordane::STATUS_WAIT, m_engine->GetStatus());
    Frame();
    ASSERT_EQ(1u, LogLinesWith("このシナリオブロックは単体で一行に収まらないため無視されます。(()").size())
        << LogText();
    UpdateTweens(m_now);
    EXPECT_EQ(0u, StrayTweens());
    EXPECT_FALSE(MessageLayer().IsTweenFinished()) << "the text that stays fades in on";

    // The page end finishes what still fades in.
    Frame();
    Frame();
    EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
    EXPECT_EQ(0u, StrayTweens());
}

TEST_F(SavedGameTest, TheBackLogTakesTheGamesCharset)
{
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "UTF-8");
    Start("[stop]\n");
    ASSERT_NE(nullptr, m_engine->GetBackLog()->GetTemplateLayer());
    EXPECT_EQ(2, m_engine->GetBackLog()->GetTemplateLayer()->GetCharset());
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    ASSERT_FALSE(Restart("slot1"));
    EXPECT_EQ(2, m_engine->GetBackLog()->GetTemplateLayer()->GetCharset());
}

// A game's HUD and menu handlers name its ordinary tags: an Auto button that runs
// [exec command=automode], the automatic mode's event that sets a variable, a link, a key and a
// layer event. The engine cannot tell the player's own slot from a shared one, so each runs
// after a load of the game's own save as it runs before the save.
TEST_F(SavedGameTest, TheGamesHandlersRunAfterALoadOfItsOwnSave)
{
    const std::string script =
        SJIS_A "[link handler=var name=t.link data=1]" SJIS_I SJIS_U "[/link]\n"
               "[lyc id=auto color=FFFFFF width=40 height=40]\n[lyprop id=auto left=0 top=200]\n"
               "[setonclick id=auto handler=exec command=automode]\n"
               "[lyc id=menu color=FFFFFF width=40 height=40]\n[lyprop id=menu left=100 top=200]\n"
               "[lyevent id=menu type=click mode=init handler=var name=t.layer data=1]\n"
               "[setonpush key=112 handler=var name=t.push data=1]\n"
               "[setonautomodein handler=var name=t.autoin data=1]\n"
               "[automode allow=1]\n[flip]\n[save file=slot1]\n[stop]\n";
    const auto click = [this](int32_t x, int32_t y) {
        m_mouse.mouse = CPoint(x, y);
        m_mouse.pressed = true;
        Frame();
        m_mouse.pressed = false;
        Frame();
    };
    struct Case {
        const char* kind;
        std::function<void()> fire;
        const char* variable;
    };
    const Case cases[] = {
        {"click", [&] { click(20, 220); }, "s.status.automode"},
        {"link", [&] { click(70, 23); }, "t.link"},
        // What the engine does when the key goes down at the [stop].
        {"key push", [&] { m_engine->RunEventBlock(m_engine->GetKeyPushHandlers().at(112)); }, "t.push"},
        {"mode event", [&] { m_engine->SetAutoMode(true, false); }, "t.autoin"},
        {"layer event", [&] { click(120, 220); }, "t.layer"},
    };
    for (const bool loaded : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.kind) + (loaded ? " after the load" : " before the save");
            Start(script);
            ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << what;
            if (loaded) {
                ASSERT_FALSE(Restart("slot1")) << what;
                // The loaded game goes on after its [save].
                Frame();
                ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << what;
            }
            c.fire();
            Frame();
            EXPECT_EQ(1, Variables().GetInt(c.variable)) << what << "\n" << LogText();
            EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << what << "\n" << LogText();
            m_engine.reset();
        }
    }
}

// The guide's reprint loop prints a page again with [tag] over what get_message_tags gives,
// before the save and after a load of it. The text, the game's link whose handler [tag] builds
// a [var], a layer and a macro built by [tag] work as before; after the load of a stranger's slot, a
// link whose handler's [tag] would build a tag that reaches outside the game is refused, whoever
// recorded it, and its click does nothing.
TEST_F(SavedGameTest, TheReprintLoopRunsWhatTheGamePrintsAndNothingThatReachesOutside)
{
    Write("macro.iet", "*greet\n[var name=t.greeted data=1]\n[return]\n");
    // The page is printed again right after the save, so also where a load resumes.
    const std::string reprint = "[stop]\n"
                                "[save file=slot1]\n"
                                "[var name=t.p system=get_message_tags]\n"
                                "[rp]\n"
                                "[var name=t.i data=0]\n"
                                "[loop estimate=\"$t.i < t.p.size\"]\n"
                                "[tag data=\"$$'t.p.' + t.i\"]\n"
                                "[var name=t.i data=\"$t.i + 1\"]\n"
                                "[/loop]\n"
                                "[tag data=\"lyc,id,made,color,FFFFFF,width,10,height,10\"]\n"
                                "[tag data=\"greet,who,x\"]\n"
                                "[stop]\n";
    const struct {
        const char* data;
        bool refused;
        std::function<bool()> clicked;
    } cases[] = {
        {"var,name,t.clicked,data,1", false, [this] { return Variables().GetInt("t.clicked") == 1; }},
        {"file,command,delete,target,victim.txt", true, [this] { return !Exists("victim.txt"); }},
        {"httpget,url,http://127.0.0.1:1/,varname_code,t.code", true,
         [this] { return m_engine->GetStatus() == CVordane::STATUS_HTTP || Variables().Find("t.code") != nullptr; }},
    };
    for (const bool loaded : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.data) + (loaded ? " after the load" : " before the save");
            Write("victim.txt", "kept");
            m_log.clear();
            Start("[link handler=tag data=\"" + std::string(c.data) + "\"]" SJIS_A SJIS_I "[/link]\n" + reprint);
            ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << what;
            Click();
            if (loaded) {
                ASSERT_FALSE(Restart("slot1")) << what;
                Frame();
            }
            ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << what << "\n" << LogText();
            EXPECT_TRUE(AnyInk(0, 0, 48, 24)) << what;
            EXPECT_NE(nullptr, Stage().m_rootLayer->FindChild("made")) << what;
            EXPECT_EQ(1, Variables().GetInt("t.greeted")) << what;
            m_mouse.mouse = CPoint(12, 12);
            m_mouse.pressed = true;
            Frame();
            m_mouse.pressed = false;
            Frame();
            // The game's own play runs what its [tag] builds; after the load of a slot without a
            // seal (a stranger's, as every slot is here) what reaches outside is refused.
            const bool refused = c.refused && loaded;
            EXPECT_EQ(!refused, c.clicked()) << what << "\n" << LogText();
            EXPECT_EQ(refused ? 1u : 0u, LogLinesWith("無視します").size()) << what << "\n" << LogText();
            m_engine.reset();
        }
    }
}

// Slots are shared by players and sent by save servers: what a crafted one holds is checked.
TEST_F(SavedGameTest, ACraftedSlotLoadsSafelyAndSaysWhatItRefused)
{
    Start("[&linetag allow=0]\n[rp]\ntext[@]\n[stop]\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    CSaveData& records = *m_engine->GetSaveData();
    const auto block = [](const char* tag, std::map<std::string, std::string> params) {
        CScriptBlock made(tag, 3);
        made.GetParams().insert(params.begin(), params.end());
        return made;
    };
    records.GetPageTags()[""].push_back(block("callnative", {{"module", "x.so"}, {"method", "f"}, {"result", "page"}}));
    records.GetPageTags()[""].push_back(block("nosuchtag", {}));
    records.GetPageTags()[""].push_back(block("jump", {{"label", "nowhere"}}));
    records.GetLayerRecords()["bg"].push_back(block("lua", {{"script", "x = 1"}}));
    records.GetSoundLoops()["rain"] = block("callnative", {{"module", "x.so"}});
    records.SetMusicLoop(true);
    records.GetMusicLoopTag() = block("var", {{"name", "music"}, {"data", "1"}});
    m_engine->HookName(CVordane::HOOK_ENTER_FRAME) = "os.exit";
    m_engine->HookName(CVordane::HOOK_CLICK_WAIT_IN) = "io.popen";
    // The save and load hooks are called (and a failing one cleared) around the save itself, so
    // the crafted load hook is one the save does not call.
    m_engine->HookName(CVordane::HOOK_LOAD) = "game hook";
    m_engine->HookName(CVordane::HOOK_CLICK_WAIT_OUT) = "game.onClickWaitOut";
    m_engine->GetMacroFiles().push_back("../evil.iet");
    m_engine->GetMacroFiles().push_back("/etc/evil.iet");
    m_engine->GetKeyPushHandlers()[300] = block("setonpush", {{"key", "300"}, {"label", "x"}});
    m_engine->GetKeyPushHandlers()[65] = block("setonpush", {{"key", "65"}, {"label", "x"}});
    m_engine->GetInTweens()[""].push_back(CTextLayer::CTweenInfo());
    m_engine->GetInTweens()[""].back().param = static_cast<CTextLayer::CTweenInfo::PARAM>(99);
    m_engine->GetInTweens()[""].back().ease = 99;
    m_engine->GetInTweens()[""].back().yoyo = -1;
    m_engine->SetAutoModeAllowed(true);
    m_engine->EngineEvent(CVordane::EVENT_AUTOMODE_IN) = block("setonautomodein", {{"file", "../x.iet"}, {"label", "a"}});
    CVordane::CCaret stacked(m_engine->GetCaret().m_file, 0);
    stacked.m_status = static_cast<CVordane::STATUS>(12);
    m_engine->GetCallStack().push_back(stacked);
    m_engine->GetCaret().m_status = static_cast<CVordane::STATUS>(12);
    ASSERT_FALSE(records.Save("crafted", true));

    ASSERT_FALSE(Restart("crafted"));
    const std::string log = LogText();
    const char* const refusedTag = "セーブデータから読み込んだブロックでは実行できないため、無視します。";
    for (const char* tag : {"[callnative]", "[nosuchtag]", "[jump]", "[lua]", "[var]"}) {
        EXPECT_FALSE(LogLinesWith(std::string(tag) + " " + refusedTag).empty()) << tag << "\n" << log;
    }
    // A hook is judged by the function its name leads to, when it is called: a broken hook is
    // logged once and cleared.
    EXPECT_EQ(1u, LogLinesWith("[Lua] onLoad game hook: 指定されたfunctionが見つかりません").size()) << log;
    EXPECT_TRUE(m_engine->HookName(CVordane::HOOK_LOAD).empty());
    EXPECT_EQ("game.onClickWaitOut", m_engine->HookName(CVordane::HOOK_CLICK_WAIT_OUT));
    m_engine->HookName(CVordane::HOOK_CLICK_WAIT_OUT).clear();
    Frame();
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    const char* const notGameFunction = "Luaで書かれたゲームの関数ではないため、呼び出さずに無視します。 function:";
    EXPECT_EQ(1u, LogLinesWith(std::string("[Lua] onEnterFrame os.exit: ") + notGameFunction + "os.exit").size())
        << LogText();
    EXPECT_EQ(1u, LogLinesWith(std::string("[Lua] onClickWaitIn io.popen: ") + notGameFunction + "io.popen").size());
    EXPECT_TRUE(m_engine->HookName(CVordane::HOOK_ENTER_FRAME).empty());
    EXPECT_TRUE(m_engine->HookName(CVordane::HOOK_CLICK_WAIT_IN).empty());
    EXPECT_EQ(1u, LogLinesWith("セーブデータのスクリプト名が不正なため、無視します。 file:../evil.iet").size());
    EXPECT_EQ(1u, LogLinesWith("セーブデータのスクリプト名が不正なため、無視します。 file:/etc/evil.iet").size());
    EXPECT_EQ((std::vector<std::string>{"macro.iet"}), m_engine->GetMacroFiles());
    EXPECT_EQ(1u, LogLinesWith("セーブデータのキーコードが不正なため、無視します。 key:300").size());
    EXPECT_EQ(1u, m_engine->GetKeyPushHandlers().count(65));
    EXPECT_EQ(0u, m_engine->GetKeyPushHandlers().count(300));
    EXPECT_EQ(2u, LogLinesWith("セーブデータの実行状態が不正なため、0として読み込みます。 status:12").size());
    ASSERT_EQ(1u, m_engine->GetCallStack().size());
    EXPECT_EQ(stacked.m_file, m_engine->GetCallStack().back().m_file);
    const CTextLayer::CTweenInfo& tween = m_engine->GetInTweens()[""].back();
    EXPECT_EQ(CTextLayer::CTweenInfo::PARAM_NONE, tween.param);
    EXPECT_EQ(CTextLayer::CTweenInfo::EASE_UNSET, tween.ease);
    EXPECT_EQ(0, tween.yoyo);
    EXPECT_EQ(nullptr, Variables().Find("page"));
    EXPECT_EQ(nullptr, Variables().Find("music"));
    EXPECT_EQ(0u, m_engine->GetEffectChannels().count("rain"));

    // The status read as running: the loaded game runs on, and nothing it refused runs later.
    m_log.clear();
    RunFrames(5);
    EXPECT_TRUE(LogLinesWith("[Lua]").empty()) << LogText();
    // An event of the slot that would jump out of the game does not; the refusal names the slot.
    const std::string file = m_engine->GetCaret().m_file;
    m_engine->SetAutoMode(true, false);
    EXPECT_EQ(1u,
              LogLinesWith("crafted(3): [setonautomodein] ゲームのフォルダの外、またはセーブのフォルダにあるため、"
                           "スクリプトとして読み込みません。 file:../x.iet")
                  .size())
        << LogText();
    EXPECT_EQ(file, m_engine->GetCaret().m_file);
}

TEST_F(SavedGameTest, EveryTruncationOfARealSlotIsRefusedAndChangesNothing)
{
    Start(kScene);
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    const std::string valid = Read("save/slot1");
    ASSERT_GT(valid.size(), 1000u);

    Variables().SetText("name", "running");
    const int32_t index = m_engine->GetCaret().m_index;
    const size_t pages = m_engine->GetBackLog()->GetPages().size();
    const std::shared_ptr<CLayerSet> background = Stage().m_rootLayer->FindChild("scene.bg");
    ASSERT_NE(nullptr, background);
    // Every size from one byte after the header to one byte short. (The bare header is a slot
    // with no fields at all, which loads as the game's fresh start.)
    for (size_t size = 9; size < valid.size(); ++size) {
        Write("save/slot1", valid.substr(0, size));
        ASSERT_TRUE(m_engine->GetSaveData()->Load("slot1")) << size;
    }
    EXPECT_EQ("running", Variables().GetText("name"));
    EXPECT_EQ(index, m_engine->GetCaret().m_index);
    EXPECT_EQ(pages, m_engine->GetBackLog()->GetPages().size());
    EXPECT_EQ(background, Stage().m_rootLayer->FindChild("scene.bg"));
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());

    Write("save/slot1", valid);
    EXPECT_FALSE(m_engine->GetSaveData()->Load("slot1"));
    EXPECT_EQ(nullptr, Variables().Find("name"));
}

} // namespace vordane::texttest
