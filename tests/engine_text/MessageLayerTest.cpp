// Links in the printed text, and switching between message layers with [chgmsg].
#include "tests/engine_text/TextTagFixture.h"

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::texttest {

TEST_F(TextTagTest, ClickedLinkRunsItsEventBlockWhileLinksAreEnabled)
{
    struct Case {
        const char* between;  // tags after the link and before the stop
        bool taken;
    };
    const Case cases[] = {{"", true}, {"[linkdisable]\n", false}, {"[linkdisable]\n[linkenable]\n", true},
                          {"[linkdisable]\n[linkreset]\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        m_log.clear();
        Start(std::string(SJIS_A "[link label=chosen]" SJIS_I SJIS_U "[/link]\n") + c.between +
              "[stop]\n*chosen\n[macrodel file=picked]\n");
        ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        // The link block carries the script it jumps in.
        EXPECT_EQ("main.iet", PageTagData("", 2, "file"));
        EXPECT_EQ("link", PageTagNames().at(2));

        // A click on the plain first square does nothing; one on the link's last square jumps.
        m_mouse.mouse = CPoint(10, 10);
        m_mouse.pressed = true;
        Frame();
        m_mouse.pressed = false;
        Frame();
        EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        m_mouse.mouse = CPoint(70, 23);
        m_mouse.pressed = true;
        Frame();
        m_mouse.pressed = false;
        Frame();
        EXPECT_EQ(c.taken, !LogLinesWith("macrodel file=\"picked\"").empty());
        EXPECT_EQ(c.taken ? CVordane::STATUS_EXIT : CVordane::STATUS_STOP, m_engine->GetStatus());
        m_engine.reset();
    }
}

// A link that names only a handler runs that tag where the script stands and comes back; it no
// longer restarts the script from its first block.
TEST_F(TextTagTest, LinkWithOnlyAHandlerRunsTheHandlerWhereTheScriptStands)
{
    Write("macro.iet", "*picked\n[macrodel file=picked]\n[return]\n");
    Start(SJIS_A "[link handler=picked]" SJIS_I SJIS_U "[/link]\n[macrodel file=first]\n[stop]\n");
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_EQ("(absent)", PageTagData("", 2, "file")) << "no target: the link names none";

    m_mouse.mouse = CPoint(70, 23);
    m_mouse.pressed = true;
    Frame();
    m_mouse.pressed = false;
    Frame();
    EXPECT_EQ(1u, LogLinesWith("macrodel file=\"picked\"").size());
    EXPECT_EQ(1u, LogLinesWith("macrodel file=\"first\"").size()) << "the script did not start again";
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_TRUE(m_engine->GetCallStack().empty());
}

TEST_F(TextTagTest, EachMessageLayerKeepsItsOwnFontAndPage)
{
    Start("[font color=FF0000]\n"
          "[chgmsg id=side]\n[font left=100]\n" SJIS_A "\n"
          "[/chgmsg]\n" SJIS_I "\n"
          "[chgmsg id=side]\n" SJIS_U "\n[/chgmsg]\n"
          "[/chgmsg]\n@\n");
    // The side layer began with the default font (white), the first layer kept its red one.
    EXPECT_EQ(kRedInk, Pixel(0, 0));
    EXPECT_EQ(kInk, Pixel(100, 0));
    EXPECT_EQ(kInk, Pixel(147, 23)) << "the side layer's own left stayed in force on its return";
    EXPECT_EQ("", m_engine->GetMessageLayerName());
    EXPECT_EQ("", m_engine->GetVariables()->GetText("s.current_message_layer"));
    EXPECT_EQ((std::vector<std::string>{"font", "print", "print"}), PageTagNames("side"));
    EXPECT_EQ((std::vector<std::string>{"fontinit", "font", "print"}), PageTagNames(""));
    EXPECT_EQ(1u, m_engine->GetSaveData()->GetPageStartFonts()["side"].size());
    EXPECT_EQ(4u, LogLinesWith("に変更されました。").size());
    EXPECT_EQ(1u, LogLinesWith("main.iet(4): [chgmsg] メッセージレイヤーが side に変更されました。").size());
    EXPECT_EQ(1u, LogLinesWith("[/chgmsg] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは  です。").size());
}

TEST_F(TextTagTest, ChgMsgPlacesNamesAndRemembersLayersAsAsked)
{
    struct Case {
        const char* tag;
        bool attached;
        bool remembered;
    };
    const Case cases[] = {
        {"[chgmsg id=x]", false, true},
        {"[chgmsg id=x layered=1]", true, true},
        {"[chgmsg id=x layered=0]", false, true},
        {"[chgmsg id=x stack=0]", false, false},
        {"[chgmsg]", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Start(std::string(c.tag) + "\n[stop]\n");
        const std::string name = m_engine->GetMessageLayerName();
        if (std::string(c.tag).find("id=") == std::string::npos) {
            // A random decimal name from 0 to 65535.
            ASSERT_FALSE(name.empty());
            EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789"));
            EXPECT_LE(std::stol(name), 65535);
        } else {
            EXPECT_EQ("x", name);
        }
        EXPECT_EQ(name, m_engine->GetVariables()->GetText("s.current_message_layer"));
        ASSERT_EQ(1u, Stage().m_messageLayers.count(name));
        EXPECT_EQ(c.attached, Stage().m_messageLayers[name].attached);
        EXPECT_EQ(c.attached, Stage().m_rootLayer->FindChild(name) != nullptr);
        EXPECT_EQ(c.remembered ? 1u : 0u, m_engine->GetMessageLayerStack().size());
        EXPECT_EQ(Stage().m_messageLayers[name].textLayer, Stage().m_currentMessageLayer);
        m_engine.reset();
    }
}

} // namespace vordane::texttest
