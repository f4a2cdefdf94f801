// The fonts of the back log's pages: each page comes back in the font it was printed in, the
// first page of a game that opens as the guide does included, and a UTF-8 game's default face is
// a name in UTF-8.
#include "tests/engine_text/TextTagFixture.h"

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "platform/os/Path.h"
#include "tests/support/BoxFont.h"

namespace vordane::texttest {

namespace {

class BackLogFontsTest : public TextTagTest {
protected:
    void TearDown() override
    {
        TextTagTest::TearDown();
        platform::SetFileNameCharsetKind(0);
    }

    // Boots on the script as it stands, without the fixture's header.
    void StartOwn(const std::string& script)
    {
        Write("main.iet", script);
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot());
        Frame();
    }

    CBackLog& BackLog() { return *m_engine->GetBackLog(); }
};

// The guide's opening ([fontdefault] then [fontinit], then text) in yellow at (40, 20), a second
// page, and a third after [fontdefault color=80FFFF][fontinit] in the middle of the log; then the
// back log's scroll view, and its page view.
const char* const kThreePages = "[fontdefault face=box rubyface=box rubysize=0 left=40 top=20 color=FFFF00]\n"
                                "[fontinit]\n" SJIS_A "[@]\n"
                                "[rp]\n" SJIS_I "[@]\n"
                                "[rp]\n"
                                "[fontdefault color=80FFFF]\n"
                                "[fontinit]\n" SJIS_U "[@]\n"
                                "[rp]\n"
                                "[backloglayer bind=1]\n"
                                "[flip]\n"
                                "[stop]\n"
                                "[backloglayer bind=0]\n"
                                "[flip]\n"
                                "[exec command=backlog]\n"
                                "[stop]\n";

} // namespace

TEST_F(BackLogFontsTest, EveryPageComesBackInTheFontItWasPrintedIn)
{
    StartOwn(kThreePages);
    // Inside the character's square, and left of it where the page would stand at x = 0.
    const int32_t insideX = 50;
    const int32_t leftX = 10;
    const int32_t y = 30;
    std::vector<uint32_t> printed;
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus()) << page;
        Frame();
        printed.push_back(Pixel(insideX, y));
        ASSERT_EQ(kBlack, Pixel(leftX, y)) << page;
        Click();
    }
    ASSERT_NE(kBlack, printed[0]);
    ASSERT_EQ(printed[0], printed[1]);
    ASSERT_NE(printed[0], printed[2]) << "yellow, then cyan";
    ASSERT_EQ(3u, BackLog().GetPages().size());
    const struct {
        const char* what;
        int page;
    } rows[] = {
        {"after [fontdefault color=80FFFF][fontinit] in the middle of the log", 2},
        {"a page in the font of the page before", 1},
        {"the first page, opened as the guide does", 0},
    };

    // The scroll view: each page in a layer of its own, stacked, with its text at its top.
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    Frame();
    for (const auto& row : rows) {
        const int32_t top = BackLog().GetPages()[static_cast<std::size_t>(row.page)].m_y;
        EXPECT_EQ(printed[static_cast<std::size_t>(row.page)], Pixel(insideX, top + 10)) << row.what;
        EXPECT_EQ(kBlack, Pixel(leftX, top + 10)) << row.what;
    }

    // The page view, from the newest page to the oldest. [exec command=backlog] waits a frame,
    // then the back log opens at [stop].
    Click();
    for (int frame = 0; frame < 3 && m_engine->GetStatus() != CVordane::STATUS_BACKLOG; ++frame) {
        Frame();
    }
    ASSERT_EQ(CVordane::STATUS_BACKLOG, m_engine->GetStatus());
    for (const auto& row : rows) {
        ASSERT_EQ(row.page, BackLog().GetDisplayedPageMin()) << row.what;
        Frame();
        EXPECT_EQ(printed[static_cast<std::size_t>(row.page)], Pixel(insideX, y)) << row.what;
        EXPECT_EQ(kBlack, Pixel(leftX, y)) << row.what;
        BackLog().Scroll(true, false);
    }
}

TEST_F(BackLogFontsTest, AUtf8GamesDefaultFaceIsWrittenInUtf8)
{
    // As start-up sets it for a UTF-8 game: file names too are UTF-8.
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    platform::SetFileNameCharsetKind(2);
    const std::string face = "ＭＳ ゴシック";
    // A pre-rendered font of that name stands for the installed one: found only by its UTF-8 name.
    Write(face + "_24.rft", test::BoxFont(24));
    StartOwn("[print data=AB][@]\n[rp]\n[stop]\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Frame();
    // Two half-width squares of the box font from x = 0, below the ruby row: full ink at every
    // corner, as no installed font draws "AB".
    int32_t top = 0;
    while (top < 60 && Pixel(1, top) == kBlack) {
        ++top;
    }
    for (const CPoint& corner : {CPoint(1, 0), CPoint(22, 0), CPoint(1, 23), CPoint(22, 23)}) {
        EXPECT_EQ(kInk, Pixel(corner.GetX(), top + corner.GetY())) << corner.GetX() << ", " << corner.GetY();
    }
    Click();

    ASSERT_EQ(1u, BackLog().GetFontStates().size());
    ASSERT_FALSE(BackLog().GetFontStates().front().empty());
    for (const CFontProperty& font : BackLog().GetFontStates().front()) {
        EXPECT_EQ(face, font.face);
        EXPECT_EQ(face, font.rubyface);
    }
    for (const char* layer : {"", "backlog"}) {
        EXPECT_EQ(face, Stage().m_messageLayers.at(layer).textLayer->GetProperty().face) << layer;
        EXPECT_EQ(face, Stage().m_messageLayers.at(layer).textLayer->GetProperty().rubyface) << layer;
    }
}

} // namespace vordane::texttest
