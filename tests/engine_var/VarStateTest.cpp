// [var]: the queries of the engine's state, and the writers that turn recorded state into the
// data of [tag].
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/CFontProperty.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/BlockToTagData.h"
#include "projects/vordane/engine/FixedToPercent.h"
#include "projects/vordane/engine/FontPropertyToTag.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/engine_var/VarTagFixture.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane::vartest {
namespace {

typedef VarTagTest VarState;

TEST(FixedToPercent, WholePercentOfSixteenDotSixteen)
{
    const struct {
        int32_t fixed;
        int32_t percent;
    } cases[] = {
        {0x10000, 100}, {0x8000, 50}, {0x18000, 150}, {0, 0}, {0x547A, 32}, {1, 0},
        {0x7FFFFFFF, 3276799}, {-0x8000, -50}, {-0x18000, -150},
        // What [font xscale=33] and [font xscale=-33] store reads back as 33 and -33.
        {CFontProperty::PercentToFixed(33) + 1, 33}, {CFontProperty::PercentToFixed(-33), -33},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedToPercent(c.fixed), c.percent) << c.fixed;
    }
}

TEST(BlockToTagData, NameThenParametersInOrderEachEscapedAsTagReadsIt)
{
    const auto block = [](const char* tag, const std::map<std::string, std::string>& params) {
        CScriptBlock made(tag, 4);
        made.GetParams().insert(params.begin(), params.end());
        return made;
    };
    const struct {
        CScriptBlock block;
        int kind;
        std::string data;
        // Whether split as [tag] splits it, the text gives the same block back.
        bool exact = true;
    } cases[] = {
        {block("rt", {}), 0, "rt"},
        {block("print", {{"data", "a,b"}}), 0, "print,data,a\\,b"},
        {block("font", {{"size", "12"}, {"color", "FF0000"}, {"face", "C:\\x"}}), 0,
         "font,color,FF0000,face,C:\\\\x,size,12"},
        // Names, and the tag name, as values are: one piece each, whatever they hold.
        {block("link", {{"handler,file,command,delete,target,precious.txt,z", "w"}}), 0,
         "link,handler\\,file\\,command\\,delete\\,target\\,precious.txt\\,z,w"},
        {block("a,b", {{"c\\", "\\,"}}), 0, "a\\,b,c\\\\,\\\\\\,"},
        {block("print", {{"x=\"1\"", "'q'=\"r\""}}), 0, "print,x=\"1\",'q'=\"r\""},
        // "ソ" 83 5C is no backslash in a Shift_JIS game, and "月" E6 9C 88 swallows no comma
        // in a UTF-8 one; walked as UTF-8, its 88 takes no "\" for a trail byte.
        {block("print", {{"data", "\x83\x5C,"}}), 0, "print,data,\x83\x5C\\,"},
        {block("print", {{"\x83\x5C", "\x83\x5C\\"}}), 0, "print,\x83\x5C,\x83\x5C\\\\"},
        {block("print", {{"data", "\xE6\x9C\x88,\xE6\x9C\x88\\"}}), 2, "print,data,\xE6\x9C\x88\\,\xE6\x9C\x88\\\\"},
        // A lone Shift_JIS lead byte before a comma cannot be written (the comma's "\" would be
        // its trail byte): it is left out, and the comma stays in its piece.
        {block("print", {{"data", "a\x81,b"}}), 0, "print,data,a\\,b", false},
        {block("print", {{"data", "a\x81,b"}}), 2, "print,data,a\x81\\,b"},
        {block("print", {{"data", "a\x81"}, {"z", "\x81"}}), 0, "print,data,a\x81,z,\x81"},
    };
    for (const auto& c : cases) {
        const std::string data = BlockToTagData(c.block, c.kind);
        EXPECT_EQ(data, c.data);
        std::vector<std::string> pieces;
        SplitEscaped(data, pieces, ",", "\\", c.kind);
        ASSERT_EQ(pieces.size() % 2, 1u) << data;
        std::map<std::string, std::string> params;
        for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
            params[pieces[i]] = pieces[i + 1];
        }
        if (c.exact) {
            EXPECT_EQ(pieces[0], c.block.GetTagName()) << data;
            EXPECT_EQ(params, c.block.GetParams()) << data;
        }
    }
}

TEST(FontPropertyToTag, EveryFieldAsFontTakesIt)
{
    CFontProperty font;
    font.face = "box";
    font.rubyface = "ruby";
    EXPECT_EQ(FontPropertyToTag(font),
              "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,"
              "entirerotate,0,alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,"
              "kerning,0,rubykerning,0,entirexscale,100,entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,"
              "shadowcolor,0x0,outlinecolor,0x0,face,box,rubyface,ruby,anchorcenter,1,visible,1,vertical,0,"
              "hung,1,layermode,normal,align,left,style,");

    font.ApplyAttributes({{"left", "-3"}, {"size", "300"}, {"xscale", "50"}, {"color", "0x00ABCD"},
                          {"layermode", "screen"}, {"align", "equalize"}, {"style", "bold,single,strikeout"},
                          {"vertical", "1"}});
    const std::string data = FontPropertyToTag(font);
    for (const char* part : {",left,-3,", ",size,44,", ",xscale,50,", ",color,0xABCD,", ",vertical,1,",
                             ",layermode,screen,align,equalize,style,single\\,bold\\,strikeout"}) {
        EXPECT_NE(data.find(part), std::string::npos) << part << " in " << data;
    }
    // As the attributes a recorded [fontinit] keeps, over the defaults: the same property.
    CFontProperty kept;
    kept.ApplyAttributes(FontPropertyToAttributes(font));
    EXPECT_EQ(FontPropertyToTag(kept), data);

    // A layer mode without a name leaves its key out; an alignment without one keeps the key
    // with an empty word.
    font.layermode = 3;
    font.align = static_cast<CTextLayer::CProperty::ALIGN>(7);
    const std::string unnamed = FontPropertyToTag(font);
    EXPECT_EQ(unnamed.find("layermode"), std::string::npos);
    EXPECT_NE(unnamed.find(",hung,1,align,,style,"), std::string::npos) << unnamed;

    // Read back by [font], the text gives the same property.
    CFontProperty again;
    std::vector<std::string> pieces;
    SplitEscaped(data.c_str(), pieces, ",", "\\");
    ASSERT_EQ(pieces.size() % 2, 1u);
    std::map<std::string, std::string> attributes;
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        attributes[pieces[i]] = pieces[i + 1];
    }
    again.ApplyAttributes(attributes);
    EXPECT_EQ(FontPropertyToTag(again), data);
}

TEST_F(VarState, ScreenSizeAndFullScreen)
{
    StartGame();
    Var({{"name", "t.w"}, {"system", "screen_width"}});
    Var({{"name", "t.h"}, {"system", "screen_height"}});
    Var({{"name", "t.f"}, {"system", "fullscreen"}});
    EXPECT_EQ(Int("t.w"), 640);
    EXPECT_EQ(Int("t.h"), 480);
    EXPECT_EQ(Text("t.f"), "0");
    m_engine->SetFullScreenQuery([] { return true; });
    Var({{"name", "t.f"}, {"system", "fullscreen"}});
    EXPECT_EQ(Text("t.f"), "1");
}

// Two fonts on the stack when the page starts, then a font, a text with a comma and a line end.
const char* const kPage = "[font size=12]\n[rp]\n[font color=FF0000]\n\x82\xA0,\x82\xA2\n[rt]\n";

TEST_F(VarState, MessageLayerTextSize)
{
    StartGame(kPage);
    Var({{"name", "t.w"}, {"system", "get_message_layer_width"}});
    Var({{"name", "t.h"}, {"system", "get_message_layer_height"}});
    // Two 12-pixel squares and a 6-pixel comma on a line 12 pixels high.
    EXPECT_EQ(Int("t.w"), 30);
    EXPECT_EQ(Int("t.h"), 12);
    EXPECT_EQ(Int("t.w"), MessageLayer().GetTextWidth());
    EXPECT_EQ(Int("t.h"), MessageLayer().GetTextHeight());
}

TEST_F(VarState, MessageTagsRebuildThePage)
{
    StartGame(kPage);
    Var({{"name", "t.m"}, {"system", "get_message_tags"}});
    EXPECT_EQ(Array("t.m"), (std::vector<std::string>{"font,color,FF0000", "print,data,\x82\xA0\\,\x82\xA2", "rt"}));

    Var({{"name", "t.a"}, {"system", "get_message_tags"}, {"allfont", "1"}});
    const std::vector<std::string> all = Array("t.a");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].rfind("font,left,", 0), 0u);
    EXPECT_NE(all[0].find(",size,24,"), std::string::npos);
    EXPECT_NE(all[1].find(",size,12,"), std::string::npos);
    EXPECT_EQ(all[2], "font,color,FF0000");

    // A fresh page built from the texts looks as the page did.
    const CTextLayer::CProperty before = MessageLayer().GetProperty();
    const int32_t width = MessageLayer().GetTextWidth();
    ScriptTag("rp", {});
    ScriptTag("font", {{"size", "30"}, {"color", "00FF00"}});
    for (const std::string& data : all) {
        ScriptTag("tag", {{"data", data}});
    }
    EXPECT_EQ(FontPropertyToTag(MessageLayer().GetProperty()), FontPropertyToTag(before));
    EXPECT_EQ(MessageLayer().GetTextWidth(), width);
    EXPECT_TRUE(TakeLog().empty());
}

// The page's texts run with [tag], as the guide reprints a page ([tag data=$t.m.0]), record the
// very blocks they came from, in either charset: names and values keep their commas,
// backslashes, quotes, "=" and zero bytes. A name once came back as several parameters, and a
// reprinted link of a shared slot deleted a file when clicked.
TEST_F(VarState, MessageTagsRunWithTagRecordTheSameBlocks)
{
    using namespace std::string_literals;
    const std::string injected = "handler,file,command,delete,target,precious.txt,z";
    const std::string zero = "a\0,b"s;
    const std::vector<std::string> common = {"a,b", ",",   "\\", "a\\,b", "\\\\,", "x\\",   "\"q\"",
                                             "'q'", "k=v", "=",  "[rt]",  zero,    injected};
    const struct {
        bool utf8;
        std::vector<std::string> own;
    } charsets[] = {
        // "ソ" 83 5C, "表" 95 5C: their trail bytes are no backslashes.
        {false, {"\x83\x5C,", "\x95\x5C\\", "\x83\x5C"}},
        // "あ" E3 81 82, whose 82 a Shift_JIS walk would take for a lead byte.
        {true, {"\xE3\x81\x82,", "\xE3\x81\x82\\,", "\xE3\x81\x82\\"}},
    };
    for (const auto& charset : charsets) {
        StartGame(std::string(), charset.utf8);
        std::vector<std::string> texts = common;
        texts.insert(texts.end(), charset.own.begin(), charset.own.end());
        for (const std::string& text : texts) {
            const std::string what =
                (charset.utf8 ? "UTF-8 " : "Shift_JIS ") + std::to_string(text.size()) + " bytes: " + text.c_str();
            CScriptBlock recorded("print", 0);
            recorded.GetParams()["data"] = text;
            recorded.GetParams()[text] = text;
            ScriptTag("rp", {});
            std::vector<CScriptBlock>& page = m_engine->GetSaveData()->GetPageTags()[""];
            page = {recorded};
            Var({{"name", "t.m"}, {"system", "get_message_tags"}});
            page.clear();
            ScriptTag("tag", {{"data", "$t.m.0"}});
            ASSERT_EQ(page.size(), 1u) << what;
            EXPECT_EQ(page[0].GetTagName(), "print") << what;
            EXPECT_EQ(page[0].GetParams(), recorded.GetParams()) << what;
        }
        EXPECT_TRUE(TakeLog().empty());
        m_engine.reset();
    }
}

TEST_F(VarState, BackLogQueriesReadThePagesWritten)
{
    StartGame(kPage);
    Var({{"name", "t.m"}, {"system", "get_message_tags"}, {"allfont", "1"}});
    const std::vector<std::string> page = Array("t.m");
    ScriptTag("rp", {});
    Var({{"name", "t.n"}, {"system", "get_backlog_size"}});
    EXPECT_EQ(Int("t.n"), 1);
    // The page in the back log is the page as it was: its tags, and with allfont the fonts it needs.
    Var({{"name", "t.b"}, {"system", "get_backlog_tags"}, {"page", "0"}});
    EXPECT_EQ(Array("t.b"), (std::vector<std::string>{"font,color,FF0000", "print,data,\x82\xA0\\,\x82\xA2", "rt"}));
    Var({{"name", "t.a"}, {"system", "get_backlog_tags"}, {"page", "0"}, {"allfont", "1"}});
    const std::vector<std::string> withFonts = Array("t.a");
    ASSERT_EQ(withFonts.size(), 4u);
    EXPECT_NE(withFonts[0].find(",size,12,"), std::string::npos) << "the font in force when the page began";
    EXPECT_EQ(std::vector<std::string>(withFonts.begin() + 1, withFonts.end()),
              std::vector<std::string>(page.end() - 3, page.end()));
    Var({{"name", "t.c"}, {"system", "get_backlog_tags"}, {"page", "1"}});
    EXPECT_FALSE(Has("t.c.size"));
}

// The pages keep the fonts they were printed in. A game that opens as the guide does
// ([fontdefault], [fontinit], text) has its first page start in the font the game began with,
// and a [fontinit] carries the font it set, whatever [fontdefault] says later; the default faces
// are written in the game's charset.
TEST_F(VarState, PageTagsCarryTheFontsEachPageWasPrintedIn)
{
    struct Entry {
        std::string prefix;
        std::vector<std::string> parts;
    };
    const auto expect = [this](const char* what, const std::string& name, const std::vector<Entry>& entries) {
        const std::vector<std::string> got = Array(name);
        ASSERT_EQ(got.size(), entries.size()) << what;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(got[i].rfind(entries[i].prefix, 0), 0u) << what << ": " << got[i];
            for (const std::string& part : entries[i].parts) {
                EXPECT_NE(got[i].find(part), std::string::npos) << what << ": " << part << " in " << got[i];
            }
        }
    };
    const struct {
        bool utf8;
        std::string face;
    } charsets[] = {{false, "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"}, {true, "ＭＳ ゴシック"}};
    for (const auto& charset : charsets) {
        StartGame("[print data=A]\n"
                  "[stop]\n"
                  "[rp]\n"
                  "[fontdefault color=80FFFF]\n"
                  "[fontinit]\n"
                  "[print data=B]\n"
                  "[fontdefault color=FFFF00]\n"
                  "[rp]\n"
                  "[stop]\n",
                  charset.utf8);
        const std::string faces = ",face," + charset.face + ",rubyface," + charset.face + ",";
        const std::vector<Entry> firstPage = {
            {"font,left,0,", {faces, ",color,0xFFFFFF,"}},
            {"fontinit,", {",face,box,", ",rubyface,box,", ",rubysize,0,"}},
            {"print,data,A", {}},
        };
        Var({{"name", "t.m"}, {"system", "get_message_tags"}, {"allfont", "1"}});
        expect("the first page on the screen", "t.m", firstPage);
        Click();
        ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);

        const struct {
            const char* what;
            const char* page;
            const char* allfont;
            std::vector<Entry> entries;
        } rows[] = {
            {"the first page in the back log", "0", "1", firstPage},
            {"the first page without its fonts", "0", "0", {firstPage[1], firstPage[2]}},
            {"a [fontinit] after [fontdefault color=80FFFF], the default yellow since",
             "1",
             "1",
             {{"font,", {",color,0xFFFFFF,", ",face,box,"}},
              {"fontinit,", {",color,0x80FFFF,", ",face,box,"}},
              {"print,data,B", {}}}},
        };
        for (const auto& row : rows) {
            Var({{"name", "t.b"}, {"system", "get_backlog_tags"}, {"page", row.page}, {"allfont", row.allfont}});
            expect(row.what, "t.b", row.entries);
        }
        EXPECT_TRUE(TakeLog().empty());
        m_engine.reset();
    }
}

TEST_F(VarState, QueriesOfWhatIsNotThereWriteNothing)
{
    StartGame(kPage);
    const auto before = All();
    Var({{"name", "t.m"}, {"system", "get_message_tags"}, {"id", "never.used"}});
    Var({{"name", "t.b"}, {"system", "get_backlog_tags"}, {"page", "0"}});
    Var({{"name", "t.b"}, {"system", "get_backlog_tags"}, {"page", "-1"}});
    Var({{"name", "t.l"}, {"system", "get_layer_info"}, {"id", "no.such.layer"}});
    EXPECT_EQ(All(), before);

    // No page in the back log yet.
    Var({{"name", "t.n"}, {"system", "get_backlog_size"}});
    EXPECT_EQ(Text("t.n"), "0");
}

TEST_F(VarState, LayerInfoReadsTheEditedPage)
{
    StartGame();
    AddImageLayer("bg", 10, 20, 64, 32, 0x336699);
    AddImageLayer("fx.bird", 1, 2, 8, 4, 0xFFFFFF);
    // Edited, not yet shown.
    ScriptTag("lyprop", {{"id", "bg"}, {"rotate", "30"}, {"xscale", "50"}, {"alpha", "128"}, {"layermode", "add"},
                   {"left", "15"}});
    Var({{"name", "t.bg"}, {"system", "get_layer_info"}, {"id", "bg"}});
    const struct {
        const char* key;
        int32_t value;
    } expected[] = {
        {"left", 15}, {"top", 20}, {"width", 64}, {"height", 32}, {"alpha", 128}, {"xscale", 50},
        {"yscale", 100}, {"rotate", 30}, {"layermode", 1}, {"visible", 1},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(Text(std::string("t.bg.") + e.key), std::to_string(e.value)) << e.key;
    }
    // The shown page still has the old values.
    EXPECT_EQ(Stage().m_rootLayer->FindChild("bg")->GetRotate(), 0);

    Var({{"name", "t.map"}, {"system", "get_layer_info"}, {"style", "map"}});
    EXPECT_EQ(Int("t.map.size"), 3);  // bg, fx and fx.bird
    EXPECT_EQ(Text("t.map.fx.bird.id"), "fx.bird");
    EXPECT_EQ(Int("t.map.fx.bird.left"), 1);
    EXPECT_EQ(Int("t.map.bg.rotate"), 30);

    Var({{"name", "t.list"}, {"system", "get_layer_info"}});
    ASSERT_EQ(Int("t.list.size"), 3);
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const std::string prefix = "t.list." + std::to_string(i);
        ids.insert(Text(prefix + ".id"));
        if (Text(prefix + ".id") == "bg") {
            EXPECT_EQ(Int(prefix + ".xscale"), 50);
        }
    }
    EXPECT_EQ(ids, (std::set<std::string>{"bg", "fx", "fx.bird"}));
}

TEST_F(VarState, SoundInfoWithoutSounds)
{
    StartGame();
    Var({{"name", "t.se"}, {"system", "get_sound_info"}, {"id", "never"}});
    EXPECT_EQ(Text("t.se.playing"), "0");
    EXPECT_FALSE(Has("t.se.gain") || Has("t.se.pan"));

    Var({{"name", "t.all"}, {"system", "get_sound_info"}});
    EXPECT_EQ(Text("t.all.playing"), "0");
    EXPECT_EQ(Text("t.all.gain"), "-1");
    EXPECT_EQ(Text("t.all.pan"), "0");
    EXPECT_EQ(Text("t.all.size"), "0");
}

// Sounds of our own making, played on the hand-driven mixer.
class VarSound : public VarTagTest {
protected:
    static constexpr uint32_t kRate = 8000;

    VarSound() : m_mixer(kRate) {}
    void SetUp() override
    {
        VarTagTest::SetUp();
        for (const char* name : {"bgm/theme.wav", "se/rain.wav", "se/click.wav"}) {
            const std::vector<uint8_t> wave =
                test::MakeWave(kRate, 16, 1, soundtest::Pcm16(std::vector<int16_t>(kRate, 4000)));
            Write(name, std::string(wave.begin(), wave.end()));
        }
    }

    soundtest::ManualMixer m_mixer;
};

TEST_F(VarSound, SoundInfoOfPlayingSounds)
{
    StartGame("[splay file=bgm/theme gain=500 pan=-300]\n"
              "[seplay id=rain file=se/rain loop=1 gain=800 pan=200]\n"
              "[seplay id=click file=se/click]\n");
    Var({{"name", "t.rain"}, {"system", "get_sound_info"}, {"id", "rain"}});
    EXPECT_EQ(Int("t.rain.playing"), 2);  // looping
    EXPECT_EQ(Int("t.rain.gain"), 800);
    EXPECT_EQ(Int("t.rain.pan"), 200);

    Var({{"name", "t.all"}, {"system", "get_sound_info"}});
    EXPECT_EQ(Int("t.all.playing"), 2);
    EXPECT_EQ(Int("t.all.gain"), 500);
    EXPECT_EQ(Int("t.all.pan"), -300);
    EXPECT_EQ(Int("t.all.size"), 2);
    // Channels by name.
    EXPECT_EQ(Text("t.all.0.id"), "click");
    EXPECT_EQ(Int("t.all.0.playing"), 1);  // once
    EXPECT_EQ(Int("t.all.0.gain"), 1000);
    EXPECT_EQ(Text("t.all.1.id"), "rain");
    EXPECT_EQ(Int("t.all.1.pan"), 200);

    // A stopped channel is still known, no longer playing.
    ScriptTag("sestop", {{"id", "click"}});
    Var({{"name", "t.click"}, {"system", "get_sound_info"}, {"id", "click"}});
    EXPECT_EQ(Int("t.click.playing"), 0);
    EXPECT_TRUE(Has("t.click.gain"));
}

// The system's font list pinned to the Japanese fonts the setup installs.
class VarFonts : public VarTagTest {
protected:
    void SetUp() override
    {
        VarTagTest::SetUp();
        const char* old = std::getenv("FONTCONFIG_FILE");
        m_hadConfig = old != nullptr;
        m_oldConfig = m_hadConfig ? old : "";
        const std::string config = m_directory + "/fonts.conf";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << kFontDirectory << "</dir>\n<cachedir>"
                              << m_directory << "/fontcache</cachedir>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadConfig) {
            setenv("FONTCONFIG_FILE", m_oldConfig.c_str(), 1);
        } else {
            unsetenv("FONTCONFIG_FILE");
        }
        VarTagTest::TearDown();
    }

    static constexpr const char* kFontDirectory = "/usr/share/fonts/opentype/ipafont-gothic";
    bool m_hadConfig = false;
    std::string m_oldConfig;
};

TEST_F(VarFonts, GetFontListsTheInstalledFaceInUse)
{
    ASSERT_TRUE(std::filesystem::exists(kFontDirectory)) << "scripts/setup installs the IPA Gothic fonts";
    const std::string gothic = "IPA\x83S\x83V\x83\x62\x83N";     // IPAゴシック in Shift_JIS
    const std::string pGothic = "IPA P\x83S\x83V\x83\x62\x83N";  // IPA Pゴシック
    StartGame("[font face=\"" + gothic + "\"]\n");

    Var({{"name", "t.f"}, {"system", "get_font"}});
    const std::vector<std::string> all = Array("t.f");
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), (std::set<std::string>{gothic, pGothic}));
    EXPECT_EQ(all.size(), 2u);

    Var({{"name", "t.mono"}, {"system", "get_font"}, {"monospace", "1"}});
    EXPECT_EQ(Array("t.mono"), std::vector<std::string>{MessageLayer().GetProperty().face});

    Var({{"name", "t.v"}, {"system", "get_font"}, {"vertical", "1"}});
    EXPECT_EQ(Text("t.v.size"), "0");
}

} // namespace
} // namespace vordane::vartest
