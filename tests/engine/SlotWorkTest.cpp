// What a slot's blocks may do is bounded in all, not only what they leave alive: the pixels of the
// surfaces they make and copy, the screens they capture, the tweens they start. A slot that asks
// for more gets what its work budget holds (a burst of several times the memory bound, then a
// steady share of each frame), the log names each block that was cut once, and the game goes on.
// The game's own screens, captures, character tweens and looping effects work as before, its
// slots come back whole, and a handler it saved keeps working click after click.
#include "tests/support/EngineTest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/layer/CSurfaceManager.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "platform/fonts/SystemFace.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

namespace {

const char* const kOverWork = "セーブデータからの処理が上限";
const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません";
const char* const kTweensPastBound =
    "文字トゥイーンは一つのリストに64個までのため、それより多いセーブデータは読み込めません file:shared";
const uint64_t kMiB = 1024 * 1024;

CScriptBlock Block(const char* tag, const std::map<std::string, std::string>& params = {})
{
    CScriptBlock made(tag, 7);
    made.GetParams().insert(params.begin(), params.end());
    return made;
}

// Memory surfaces that add the bytes of the pixels they are made with to a count.
class CCountedSurface : public CSurface {
public:
    explicit CCountedSurface(std::shared_ptr<uint64_t> made) : m_made(std::move(made)) {}
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
    {
        if (CSurface::Init(width, height, bits, flags)) {
            return true;
        }
        *m_made += uint64_t(GetSize());
        return false;
    }

private:
    std::shared_ptr<uint64_t> m_made;
};

class CCountedFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> Create() override { return std::make_shared<CCountedSurface>(made); }
    std::shared_ptr<uint64_t> made = std::make_shared<uint64_t>(0);
};

// A screen that counts the captures taken of it.
class CCountedScreen : public FrameRenderer {
public:
    using FrameRenderer::FrameRenderer;
    void Capture(std::shared_ptr<ISurface> surface) override
    {
        ++captures;
        FrameRenderer::Capture(std::move(surface));
    }
    uint64_t captures = 0;
};

// A game of the given size over a software stage whose layers count the pixels they are made with.
class SlotWorkTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Size(320, 240);
        Write("main.iet", "[stop]\n[macroadd file=goes-on]\n[stop]\n");
    }

    void Size(int32_t width, int32_t height)
    {
        CDynamicVariables::GetInstance()->SetInt("ini.Width", width);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", height);
        m_screen = m_counted = std::make_shared<CCountedScreen>(width, height);
    }

    void Start()
    {
        m_engine.reset();
        m_surfaces = std::make_shared<CCountedFactory>();
        MakeEngine(true, m_surfaces);
        ASSERT_FALSE(m_engine->Boot());
        Frame(m_now + 2000);
    }

    // The game at its first [stop] as craft leaves it is saved as "shared"; a new run of the game
    // loads it, with the save budget's bound lowered to bound when one is given: Load's result.
    bool Share(const std::function<void(CVordane&)>& craft, uint64_t bound = 0)
    {
        Start();
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        Start();
        if (bound != 0) {
            m_engine->GetSaveBudget().SetBound(bound);
        }
        m_log.clear();
        *m_surfaces->made = 0;
        m_counted->captures = 0;
        return m_engine->GetSaveData()->Load("shared");
    }

    bool GoesOn() const
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && !m_engine->GetMacroFiles().empty() &&
            m_engine->GetMacroFiles().back() == "goes-on";
    }

    std::shared_ptr<CVordaneLayer> Layer(const std::string& name)
    {
        return std::dynamic_pointer_cast<CVordaneLayer>(Stage().m_rootLayer->FindChild(name));
    }
    CLinkableTextLayer& MessageLayer() { return *Stage().m_currentMessageLayer; }

    // A page of count characters of "あ".
    static std::string Text(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "\x82\xa0";
        }
        return text;
    }

    std::shared_ptr<CCountedFactory> m_surfaces;
    std::shared_ptr<CCountedScreen> m_counted;
};

} // namespace

// Slots of a few KB whose blocks make, copy, capture and start far more than their budget holds,
// each far less alive at any time than the memory bound. Each is cut where its budget ends: what
// was done stays within the burst and what the frames since have earned, the log names the block,
// and the queue and the game go on. The memory bound is lowered to 4 MiB, which makes the burst
// 16 MiB.
TEST_F(SlotWorkTest, WhatASlotsBlocksDoStopsAtTheirWorkBudgetAndTheGameGoesOn)
{
    const std::unique_ptr<platform::SystemFace> face = platform::SystemFace::Create("", 24, false, false);
    ASSERT_TRUE(face);
    struct Case {
        const char* what;
        // The blocks of the slot, queued at its position or (with records) as its layer records.
        std::function<void(CVordane&)> craft;
        // The work the blocks ask for, and what the engine did, in bytes of pixels; null when
        // that cannot be told from outside.
        uint64_t asked;
        std::function<uint64_t()> done;
        // The tag named by the first line about the work budget.
        const char* cut;
        // The memory bound: 4 MiB, and the font file's besides for text.
        uint64_t bound = 4 * kMiB;
    };
    const uint64_t layer = 512 * 512 * 4;
    const uint64_t screen = 320 * 240 * 4;
    const Case cases[] = {
        {"[lyc] and [lydel] of a 512 x 512 layer, 200 times",
         [](CVordane& e) {
             for (int i = 0; i < 200; ++i) {
                 e.GetCaret().m_queue.push_back(
                     Block("lyc", {{"id", "z"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}}));
                 e.GetCaret().m_queue.push_back(Block("lydel", {{"id", "z"}}));
             }
         },
         200 * layer, [this] { return *m_surfaces->made; }, "lyc"},
        {"[lyedit] of a 512 x 512 layer, 200 times",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(
                 Block("lyc", {{"id", "a"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}}));
             for (int i = 0; i < 200; ++i) {
                 e.GetCaret().m_queue.push_back(Block("lyedit", {{"id", "a"}, {"mode", "negative"}}));
             }
         },
         201 * layer, [this] { return *m_surfaces->made; }, "lyedit"},
        {"[lyedit] records of a 512 x 512 layer, replayed 200 times",
         [](CVordane& e) {
             auto& records = e.GetSaveData()->GetLayerRecords()["a"];
             records.push_back(Block("lyc", {{"id", "a"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}}));
             for (int i = 0; i < 200; ++i) {
                 records.push_back(Block("lyedit", {{"id", "a"}, {"mode", "negative"}}));
             }
         },
         201 * layer, [this] { return *m_surfaces->made; }, "lyedit"},
        {"[lyc] of a picture the game does not have, 2000 times",
         [](CVordane& e) {
             for (int i = 0; i < 2000; ++i) {
                 e.GetCaret().m_queue.push_back(Block("lyc", {{"id", "z"}, {"file", "missing"}}));
             }
         },
         2000 * CSurfaceManager::kLookupWork, nullptr, "lyc"},
        {"[takess] of a changed screen, 500 times",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(
                 Block("lyc", {{"id", "a"}, {"width", "16"}, {"height", "16"}, {"color", "FF0000"}}));
             for (int i = 0; i < 500; ++i) {
                 e.GetCaret().m_queue.push_back(Block("lyprop", {{"id", "a"}, {"left", std::to_string(i % 300)}}));
                 e.GetCaret().m_queue.push_back(Block("takess"));
             }
         },
         500 * screen, [this] { return m_counted->captures * screen; }, "takess"},
        {"[scetween] entries for each of 300 characters",
         [](CVordane& e) {
             for (int i = 0; i < 64; ++i) {
                 e.GetCaret().m_queue.push_back(Block(
                     "scetween",
                     {{"type", "in"}, {"mode", "add"}, {"param", "alpha"}, {"diff", "-255"}, {"time", "100000"}}));
             }
             e.GetCaret().m_queue.push_back(Block("font", {{"size", "4"}}));
             e.GetCaret().m_queue.push_back(Block("print", {{"data", Text(300)}}));
             e.GetCaret().m_queue.push_back(Block("@"));
         },
         64 * 300 * CWorkBudget::kTweenUnits,
         [this] { return MessageLayer().GetInTweens().size() * CWorkBudget::kTweenUnits; }, "@",
         face->GetFileSize() + 8 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Share(
            [&](CVordane& e) {
                c.craft(e);
                e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
            },
            c.bound))
            << LogText();
        const uint32_t loaded = m_now;
        m_engine->SetStatus(CVordane::STATUS_RUN);
        for (int frame = 0; frame < 10 && m_engine->GetStatus() == CVordane::STATUS_RUN; ++frame) {
            Frame();
        }
        const CWorkBudget& work = m_engine->GetSaveWork();
        const uint64_t earned = uint64_t(m_now - loaded) * work.GetPerSecond() / 1000;
        EXPECT_EQ(CVordane::kSaveWorkBurst * c.bound, work.GetCapacity());
        if (c.done) {
            EXPECT_LE(c.done(), work.GetCapacity() + earned);
            EXPECT_LT(c.done(), c.asked / 2);
        }
        const std::vector<std::string> cuts = LogLinesWith(kOverWork);
        ASSERT_FALSE(cuts.empty()) << LogText();
        EXPECT_EQ(0u, cuts.front().find("shared(7): [" + std::string(c.cut) + "] " + kOverWork)) << cuts.front();
        if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT) {
            m_engine->SetStatus(CVordane::STATUS_RUN);
        }
        Frame(m_now + 3000);
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.after")) << LogText();
        EXPECT_TRUE(GoesOn()) << LogText();
    }
}

// Tweens that start themselves again from their own end, 2000 of them: the burst pays for the
// first round, then each round's share for a hundred or so, and the rest end. The engine neither holds the
// ids of the tweens that ended nor keeps running all of them for ever.
TEST_F(SlotWorkTest, TweensASlotRestartsFromTheirHandlersDieDownToWhatEachFrameEarns)
{
    ASSERT_FALSE(Share(
        [](CVordane& e) {
            e.GetCaret().m_queue.push_back(
                Block("lyc", {{"id", "a"}, {"width", "8"}, {"height", "8"}, {"color", "FF0000"}}));
            for (int i = 0; i < 2000; ++i) {
                e.GetCaret().m_queue.push_back(Block("lytween",
                                                     {{"id", "a"},
                                                      {"param", "left"},
                                                      {"from", "0"},
                                                      {"to", "1"},
                                                      {"time", "16"},
                                                      {"handler", "lytween"}}));
            }
            e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
        },
        4 * kMiB))
        << LogText();
    m_engine->SetStatus(CVordane::STATUS_RUN);
    // A tween registered by the end of the one before first moves in the next frame: a round
    // takes two frames.
    const CWorkBudget& work = m_engine->GetSaveWork();
    const uint64_t perRound = work.GetPerSecond() * 32 / 1000 / CWorkBudget::kTweenUnits;
    for (int frame = 0; frame < 300; ++frame) {
        Frame();
    }
    ASSERT_TRUE(Layer("a"));
    EXPECT_LE(Layer("a")->GetTweenCount(), 2 * perRound);
    EXPECT_FALSE(LogLinesWith("shared(7): [lytween] " + std::string(kOverWork)).empty()) << LogText();
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.after"));
    EXPECT_TRUE(GoesOn()) << LogText();
}

// A slot with a list of character tweens longer than the engine ever keeps is refused with that
// bound's own line, not as damaged, in its message layers' lists and in its back log's alike; a
// block that would grow a list past it adds nothing.
TEST_F(SlotWorkTest, CharacterTweenListsAreBoundedBeforeAnythingIsBuiltFromThem)
{
    CTextLayer::CTweenInfo fade;
    fade.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
    fade.diff = -255;
    fade.time = 100;
    const std::vector<CTextLayer::CTweenInfo> longest(CTextLayer::kMaxTweenInfos, fade);
    const std::vector<CTextLayer::CTweenInfo> tooLong(CTextLayer::kMaxTweenInfos + 1, fade);
    struct Case {
        const char* what;
        std::function<void(CVordane&, const std::vector<CTextLayer::CTweenInfo>&)> put;
    };
    const Case cases[] = {
        {"in", [](CVordane& e, const auto& list) { e.GetInTweens()["other"] = list; }},
        {"show", [](CVordane& e, const auto& list) { e.GetShowTweens()[""] = list; }},
        {"back log", [](CVordane& e, const auto& list) { e.GetBackLog()->GetTweenList(true, false) = list; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Share([&](CVordane& e) { c.put(e, tooLong); })) << LogText();
        EXPECT_EQ(1u, LogLinesWith(kTweensPastBound).size()) << LogText();
        EXPECT_TRUE(LogLinesWith(kDamaged).empty()) << LogText();
        ASSERT_FALSE(Share([&](CVordane& e) { c.put(e, longest); })) << LogText();
    }
    // Grown by the slot's blocks: the entries past the bound are refused, each with a line.
    ASSERT_FALSE(Share([](CVordane& e) {
        for (std::size_t i = 0; i < CTextLayer::kMaxTweenInfos + 3; ++i) {
            e.GetCaret().m_queue.push_back(
                Block("scetween", {{"type", "show"}, {"mode", "add"}, {"param", "left"}, {"diff", "10"}}));
        }
    })) << LogText();
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame(m_now + 3000);
    EXPECT_EQ(CTextLayer::kMaxTweenInfos, m_engine->GetShowTweens()[""].size());
    EXPECT_EQ(3u, LogLinesWith("shared(7): [scetween type=\"show\"] 文字トゥイーンは一つのリストに64個まで").size())
        << LogText();
    EXPECT_TRUE(GoesOn()) << LogText();
}

// A load starts a page's character tweens again wherever play started them, and each start lays the
// page out anew and walks it; the text of each start that the page's last layout laid out while its
// tweens still ran is settled again once the page is rebuilt, walking it once more. In a stranger's
// playthrough every walk is paid by the page's characters: a slot that says the tweens of a page of
// 3000 characters were started after each one, or that the tweens of a hundred starts at the top of
// such a page still ran when the rest was laid out, stops at the work budget with its line, and the
// game goes on; the same hundred starts whose tweens had ended are within it. As the player's own
// slot each page replays whole, a character dimmed by its two tweens only where they still ran.
TEST_F(SlotWorkTest, APagesTweenStartsArePaidByTheCharactersEachWalks)
{
    const std::unique_ptr<platform::SystemFace> face = platform::SystemFace::Create("", 24, false, false);
    ASSERT_TRUE(face);
    CTextLayer::CTweenInfo dimmer;
    dimmer.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
    dimmer.diff = -3;
    dimmer.time = 100;
    struct Case {
        const char* what;
        // Starts, each after a character of its own, then the characters printed after them.
        int starts;
        int after;
        // Whether the tweens of every start still ran when the page was last laid out.
        bool ran;
        bool strangerStops;
        // The character looked at (that of the first start, or of the last) and its alpha in the
        // player's own slot, and in the stranger's (0: not looked at).
        bool first;
        int32_t own;
        int32_t stranger;
    };
    const Case cases[] = {
        {"3000 starts", 3000, 0, false, true, false, 252, 255},
        {"100 starts before 3000 characters, their tweens ended", 100, 3000, false, false, true, 255, 255},
        {"100 starts before 3000 characters, their tweens still running", 100, 3000, true, true, true, 252, 0},
    };
    // The player's data, once in use, stay so.
    for (const bool own : {false, true}) {
        if (own) {
            UsePlayerData();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (own ? ", the player's own slot" : ", a stranger's slot"));
            ASSERT_FALSE(Share(
                [&dimmer, &c](CVordane& e) {
                    e.GetInTweens()[""] = {dimmer, dimmer};
                    std::vector<CScriptBlock>& page = e.GetSaveData()->GetPageTags()[""];
                    CSaveData::TweenStarts& starts = e.GetSaveData()->GetPageTweenStarts()[""];
                    page.push_back(Block("font", {{"size", "4"}}));
                    for (int i = 0; i < c.starts; ++i) {
                        page.push_back(Block("print", {{"data", Text(1)}}));
                        starts.emplace_back(uint32_t(page.size()), CSaveData::TWEEN_START_IN);
                    }
                    if (c.after != 0) {
                        page.push_back(Block("print", {{"data", Text(c.after)}}));
                    }
                    e.GetSaveData()->GetPageTweenRuns()[""].assign(c.ran ? starts.size() : 0, 1);
                },
                face->GetFileSize() + 8 * kMiB))
                << LogText();
            ASSERT_EQ(!own, m_engine->IsStrangersPlaythrough());
            const std::vector<std::string> cuts = LogLinesWith(kOverWork);
            const auto& lines = MessageLayer().GetLines();
            ASSERT_FALSE(lines.empty());
            ASSERT_GE(lines.front()->GetBlocks().size(), 2u);
            ASSERT_FALSE(lines.back()->GetBlocks().empty());
            const auto& chars =
                c.first ? lines.front()->GetBlocks()[1]->GetBodyChars() : lines.back()->GetBlocks().back()->GetBodyChars();
            ASSERT_EQ(1u, chars.size());
            if (own || !c.strangerStops) {
                EXPECT_TRUE(cuts.empty()) << LogText();
            } else {
                ASSERT_EQ(1u, cuts.size()) << LogText();
                EXPECT_EQ(0u, cuts.front().find(kOverWork)) << cuts.front();
            }
            if (own || c.stranger != 0) {
                EXPECT_EQ(own ? c.own : c.stranger, chars.front()->GetAlpha());
            }
            m_engine->SetStatus(CVordane::STATUS_RUN);
            Frame(m_now + 3000);
            EXPECT_TRUE(GoesOn()) << LogText();
        }
    }
}

// The honest twins of the slots above. The game's own blocks do the same work unlimited, also
// with its slot's budget spent; its slot, made of the same tags as an honest game uses them, loads
// back whole without a line about the budget.
TEST_F(SlotWorkTest, TheGamesOwnWorkIsNotLimitedAndItsSlotsComeBackWhole)
{
    const uint64_t layer = 512 * 512 * 4;
    struct Case {
        const char* what;
        // The game's own blocks, run many times; then what its slot holds of them.
        std::function<void(int)> run;
        int times;
        std::function<uint64_t()> done;
        uint64_t each;
        // After the load: what the slot brought back is whole.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"[lyc] and [lydel] of a 512 x 512 layer, then a layer kept",
         [this](int i) {
             Tag("lyc", {{"id", "z"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}});
             Tag("lydel", {{"id", "z"}});
             if (i == 199) {
                 Tag("lyc", {{"id", "kept"}, {"width", "512"}, {"height", "512"}, {"color", "00FF00"}});
             }
         },
         200, [this] { return *m_surfaces->made; }, layer,
         [this] {
             ASSERT_TRUE(Layer("kept"));
             EXPECT_EQ(0xFF00FF00u, Layer("kept")->GetImage()->GetPixel(CPoint(5, 5)));
         }},
        {"[lyedit] of a 512 x 512 layer, twice in its slot",
         [this](int i) {
             if (i == 0) {
                 Tag("lyc", {{"id", "a"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}});
             }
             Tag("lyedit", {{"id", "a"}, {"mode", "negative"}});
             if (i == 199) {
                 Tag("lydel", {{"id", "a"}});
                 Tag("lyc", {{"id", "b"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}});
                 Tag("lyedit", {{"id", "b"}, {"mode", "negative"}});
                 Tag("lyedit", {{"id", "b"}, {"mode", "multiply"}, {"color", "808080"}});
             }
         },
         200, [this] { return *m_surfaces->made; }, layer,
         [this] {
             ASSERT_TRUE(Layer("b"));
             EXPECT_EQ(0xFF007F7Fu, Layer("b")->GetImage()->GetPixel(CPoint(5, 5)));
         }},
        {"[takess] of a changed screen",
         [this](int i) {
             if (i == 0) {
                 Tag("lyc", {{"id", "a"}, {"width", "16"}, {"height", "16"}, {"color", "FF0000"}});
             }
             Tag("lyprop", {{"id", "a"}, {"left", std::to_string(i % 300)}});
             Tag("takess", {});
         },
         500, [this] { return m_counted->captures; }, 1, [this] { ASSERT_TRUE(Layer("a")); }},
        {"[scetween] lists of a few entries on pages of 100 characters",
         [this](int i) {
             if (i == 0) {
                 Tag("font", {{"size", "4"}});
                 for (const char* type : {"in", "show"}) {
                     for (const char* param : {"alpha", "top", "left"}) {
                         Tag("scetween",
                             {{"type", type}, {"mode", "add"}, {"param", param}, {"diff", "-10"}, {"time", "100000"}});
                     }
                 }
             }
             Tag("rp", {});
             Tag("print", {{"data", Text(100)}});
             Tag("@", {});
             m_engine->SetStatus(CVordane::STATUS_STOP);
         },
         20, [this] { return MessageLayer().GetInTweens().size(); }, 0,
         [this] {
             EXPECT_EQ(3u, m_engine->GetInTweens()[""].size());
             ASSERT_EQ(3u, m_engine->GetShowTweens()[""].size());
             // The page comes back and shows itself again with the show list.
             EXPECT_GT(MessageLayer().GetTextWidth(), 0);
             EXPECT_GE(MessageLayer().GetInTweens().size(), 3u * 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Share(
            [&](CVordane& e) {
                // The slot's budget is spent: the game's own blocks do not use it.
                e.GetSaveWork().SetLimits(0, 0);
                *m_surfaces->made = 0;
                m_counted->captures = 0;
                for (int i = 0; i < c.times; ++i) {
                    c.run(i);
                }
                if (c.each != 0) {
                    EXPECT_GE(c.done(), c.times * c.each);
                } else {
                    EXPECT_GE(c.done(), 3u * 100);
                }
            },
            4 * kMiB))
            << LogText();
        c.check();
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(m_now + 3000);
        EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();
    }
}

// The game's own looping effect, a tween that starts itself again from its end, runs for as long
// as the game does, and its layer holds one tween at a time however many rounds it ran.
TEST_F(SlotWorkTest, TheGamesOwnSelfRestartingTweenRunsForEverWithoutGrowing)
{
    Write("main.iet",
          "[lyc id=a width=8 height=8 color=FF0000]\n"
          "[lytween id=a param=left from=0 to=100 time=48 handler=lytween]\n[stop]\n");
    Start();
    std::shared_ptr<CVordaneLayer> a = Layer("a");
    ASSERT_TRUE(a);
    int lefts = 0;
    int last = -1;
    for (int frame = 0; frame < 3000; ++frame) {
        Frame();
        ASSERT_EQ(1u, a->GetTweenCount()) << frame;
        const int left = a->GetX();
        lefts += left != last ? 1 : 0;
        last = left;
    }
    EXPECT_GT(lefts, 2000);
}

// A handler the game set, which remakes a 512 x 512 layer at every event, comes back with its slot
// and keeps working at an event every other frame for 300 events, far past the burst: each costs
// less than two frames earn.
TEST_F(SlotWorkTest, AHandlerTheGameSavedKeepsWorkingEventAfterEvent)
{
    ASSERT_FALSE(Share(
        [](CVordane& e) {
            e.SetAutoModeAllowed(true);
            e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) =
                Block("setonautomodein",
                      {{"handler", "lyc"}, {"id", "hud"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}});
        },
        4 * kMiB))
        << LogText();
    for (int i = 0; i < 300; ++i) {
        Tag("lydel", {{"id", "hud"}});
        m_engine->SetAutoMode(true, false);
        Frame();
        ASSERT_TRUE(Layer("hud")) << i << "\n" << LogText();
        m_engine->SetAutoMode(false, false);
        Frame();
    }
    EXPECT_GT(*m_surfaces->made, m_engine->GetSaveWork().GetCapacity());
    EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();
}

// The game's fullest screen at 3840 x 2160: four layers of the whole screen, each edited, and a page
// of text with its show tweens, under a memory bound of six screens. Its slot replays whole.
TEST_F(SlotWorkTest, TheGamesFullestScreenAtTheLargestSizeReplaysWhole)
{
    Size(3840, 2160);
    const uint64_t screen = 3840 * 2160 * 4;
    ASSERT_FALSE(Share(
        [this](CVordane&) {
            for (int i = 0; i < 4; ++i) {
                const std::string id = "full" + std::to_string(i);
                Tag("lyc", {{"id", id}, {"width", "3840"}, {"height", "2160"}, {"color", "80336699"}});
                Tag("lyedit", {{"id", id}, {"mode", "negative"}});
                Tag("lyprop", {{"id", id}, {"alpha", "200"}});
            }
            for (const char* param : {"alpha", "top"}) {
                Tag("scetween",
                    {{"type", "show"}, {"mode", "add"}, {"param", param}, {"diff", "-10"}, {"time", "500"}});
            }
            Tag("print", {{"data", Text(200)}});
        },
        6 * screen))
        << LogText();
    for (int i = 0; i < 4; ++i) {
        const std::shared_ptr<CVordaneLayer> full = Layer("full" + std::to_string(i));
        ASSERT_TRUE(full) << i;
        EXPECT_EQ(0x80CC9966u, full->GetImage()->GetPixel(CPoint(3000, 2000))) << i;
    }
    EXPECT_GE(MessageLayer().GetInTweens().size(), 2u * 200);
    EXPECT_GE(*m_surfaces->made, 8 * screen);
    EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText();
}

// A slot that runs on at once and loads itself again from its queue, each load writing the global
// and system data first: the loads stop where the budget does, the log names the [load], and the
// game goes on. Beside it, the game's own loads are not limited, and a slot that loads another
// once brings it back.
TEST_F(SlotWorkTest, ASlotThatLoadsItselfStopsWithItsBudget)
{
    ASSERT_FALSE(Share([](CVordane& e) {
        e.GetCaret().m_queue.push_back(Block("load", {{"file", "shared"}}));
        e.GetCaret().SetStatus(CVordane::STATUS_RUN);
        e.SetStatus(CVordane::STATUS_RUN);
    })) << LogText();
    Frame();
    const std::size_t loads = LogLinesWith("shared(7): load file=").size();
    const CWorkBudget& work = m_engine->GetSaveWork();
    EXPECT_GT(loads, 1u);
    EXPECT_LE(loads, work.GetCapacity() / (3 * CSaveData::kFileWork) + 1);
    EXPECT_EQ(1u, LogLinesWith("shared(7): [load] " + std::string(kOverWork)).size()) << LogText();
    Frame(m_now + 3000);
    EXPECT_TRUE(GoesOn()) << LogText();

    // The game's own load, with the slots' budget spent.
    m_engine->GetSaveWork().SetLimits(0, 0);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("shared"));

    // A slot whose queue loads another slot once, as a game's own slot may: the other comes back.
    ASSERT_FALSE(Share([this](CVordane& e) {
        Tag("lyc", {{"id", "other"}, {"width", "64"}, {"height", "64"}, {"color", "FF0000"}});
        EXPECT_FALSE(e.GetSaveData()->Save("other", true));
        Tag("lydel", {{"id", "other"}});
        e.GetCaret().m_queue.push_back(Block("load", {{"file", "other"}}));
    })) << LogText();
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame();
    EXPECT_TRUE(Layer("other")) << LogText();
    EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();
}

} // namespace vordane::test
