// [takess] and [savess]: the capture written as a PNG file into the save directory, read back;
// names that would leave the save directory and sizes that cannot be made are refused.
#include "tests/engine_layer/LayerTagFixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/image/CPng.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/engine/SaveFileRules.h"

namespace vordane::layertest {

class ScreenshotTest : public LayerTagTest {
protected:
    // The PNG file of the save directory, decoded; empty when missing or not a PNG.
    std::shared_ptr<CSurface> ReadShot(const std::string& name)
    {
        auto file = std::make_shared<CFile>();
        if (file->Open((m_saveDirectory + "/" + name).c_str())) {
            return nullptr;
        }
        auto surface = std::make_shared<CSurface>();
        CPng png;
        return png.Decode(surface, file) ? nullptr : surface;
    }

    // Besides the global and system data the engine stores when the script ends.
    std::vector<std::string> SaveDirectoryEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_saveDirectory)) {
            const std::string name = entry.path().lexically_relative(m_saveDirectory).string();
            if (name != "saveg.dat" && name != "system.dat") {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The capture is scaled bilinearly even at its own size, which may move a channel by a
    // step or two; a wrong colour is far off.
    static testing::AssertionResult Near(uint32_t expected, ISurface& surface, int32_t x, int32_t y)
    {
        const uint32_t actual = surface.GetPixel(CPoint(x, y));
        for (int shift = 0; shift < 24; shift += 8) {
            const int e = int((expected >> shift) & 0xFF);
            const int a = int((actual >> shift) & 0xFF);
            if (a < e - 2 || a > e + 2) {
                return testing::AssertionFailure() << std::hex << "at " << std::dec << x << "," << y << std::hex
                                                   << ": expected 0x" << expected << ", got 0x" << (actual & 0xFFFFFF);
            }
        }
        return testing::AssertionSuccess();
    }
};

TEST_F(ScreenshotTest, CaptureIsWrittenScaledIntoTheSaveDirectory)
{
    Write("save/thumb.png", "an older file");
    WritePng("thumb.png", *SolidSurface(2, 2, 0xFFFFFFFFu));
    RunScript("[lyc id=bg width=640 height=480 color=0000FF]\n"
              "[lyc id=dot width=320 height=240 color=FF0000]\n"
              "[lyprop id=dot left=160]\n"
              "[flip]\n[stop]\n");
    // A cached image of the name is forgotten, so a layer made from it later reads it again.
    CSurfaceManager& cache = *Stage().m_surfaceCache;
    cache.Release(cache.Get("thumb").get());
    ASSERT_EQ(1u, cache.GetCachedSurfaces().count("thumb"));
    Draw();
    Tag("takess", {});
    Tag("savess", {{"file", "thumb"}, {"width", "320"}, {"height", "240"}});
    Tag("savess", {{"file", "full"}});
    Tag("savess", {{"file", "shots\\one.png"}, {"width", "64"}, {"height", "48"}});

    EXPECT_EQ(0u, cache.GetCachedSurfaces().count("thumb"));
    const std::vector<std::string> files = {"full.png", "shots", "shots/one.png", "thumb.png"};
    EXPECT_EQ(files, SaveDirectoryEntries());

    const auto thumb = ReadShot("thumb.png");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(320, thumb->GetWidth());
    EXPECT_EQ(240, thumb->GetHeight());
    EXPECT_TRUE(Near(0x0000FFu, *thumb, 10, 10));
    EXPECT_TRUE(Near(0xFF0000u, *thumb, 100, 10));
    EXPECT_TRUE(Near(0xFF0000u, *thumb, 230, 110));
    EXPECT_TRUE(Near(0x0000FFu, *thumb, 250, 10));
    EXPECT_TRUE(Near(0x0000FFu, *thumb, 100, 130));

    const auto full = ReadShot("full.png");
    ASSERT_TRUE(full);
    EXPECT_EQ(640, full->GetWidth());
    EXPECT_EQ(480, full->GetHeight());
    EXPECT_TRUE(Near(0xFF0000u, *full, 160, 0));
    EXPECT_TRUE(Near(0x0000FFu, *full, 159, 0));
    ASSERT_TRUE(ReadShot("shots/one.png"));
}

TEST_F(ScreenshotTest, CaptureKeepsTheSideBarLayoutOfItsMoment)
{
    // A wider window: side bars of 80 pixels left and right of the logical screen.
    m_screen = std::make_shared<FrameRenderer>(800, 480);
    RunScript("[lyc id=bg width=640 height=480 color=0000FF]\n[flip]\n[stop]\n");
    Draw();
    ASSERT_EQ(0u, FrameRgb(79, 0));
    ASSERT_EQ(0x0000FFu, FrameRgb(80, 0));
    Tag("takess", {});
    // The window changes before the capture is written.
    m_screen->Resize(640, 480);
    Stage().UpdateScreenTransform();
    Tag("savess", {{"file", "shot"}});
    const auto shot = ReadShot("shot.png");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(Near(0x0000FFu, *shot, 0, 0));
    EXPECT_TRUE(Near(0x0000FFu, *shot, 639, 479));
}

// A game without a full background: a layer moved and shown again by a cut or a fade is captured
// at its new place only.
TEST_F(ScreenshotTest, AMovedLayerIsCapturedOnlyWhereItIsNow)
{
    for (const char* shown : {"[trans type=0]", "[trans type=1 time=200]"}) {
        SCOPED_TRACE(shown);
        m_log.clear();
        RunScript(std::string("[lyc id=plate width=200 height=200 color=FFFF0000]\n"
                              "[lyprop id=plate left=50 top=50]\n[trans type=0]\n[wait time=100]\n"
                              "[lyprop id=plate left=300 top=250]\n") +
                  shown + "\n[macrodel file=after]\n[stop]\n");
        for (int frame = 0; frame < 40 && LogLinesWith("after").empty(); ++frame) {
            Draw();
            Frame();
        }
        ASSERT_FALSE(LogLinesWith("after").empty()) << LogText();
        Draw();
        Tag("takess", {});
        ISurface& shot = *Stage().m_capturedScreen;
        ASSERT_EQ(640, shot.GetWidth());
        EXPECT_EQ(0x000000u, test::PixelRgb(shot, 100, 100));
        EXPECT_EQ(0x000000u, test::PixelRgb(shot, 249, 249));
        EXPECT_TRUE(Near(0xFF0000u, shot, 350, 300));
    }
}

// The thumbnail recipe: a [takess] right after a transition captures the screen the transition
// ended on, never its last step, which falls a few per cent short of it, nor an older frame that
// the main window left undrawn because it came late.
TEST_F(ScreenshotTest, ACaptureRightAfterATransitionIsTheFinishedScreen)
{
    // Every rule pixel at 255: the whole screen is the last to be wiped in.
    WritePng("rule.png", *SolidSurface(640, 480, 0xFF, ISurface::PIXEL_BITS_8));
    for (const bool drawn : {true, false}) {
        for (const char* shown : {"[trans type=0]", "[trans type=1 time=300]", "[trans type=1 time=300 input=0]",
                                  "[trans type=2 rule=rule.png time=1200 vague=64]"}) {
            SCOPED_TRACE(std::string(shown) + (drawn ? ", each frame drawn" : ", no frame drawn"));
            m_log.clear();
            RunScript(std::string("[lyc id=bg width=640 height=480 color=3060A0]\n[trans type=0]\n[wait time=100]\n"
                                  "[macrodel file=before]\n[lyc id=bg width=640 height=480 color=FEDBC7]\n"
                                  "[lyc id=dot width=8 height=8 color=204060]\n[lyprop id=dot left=600 top=440]\n") +
                      shown + "\n[takess]\n[macrodel file=after]\n[stop]\n");
            // Each frame is drawn after its update, as the main window does with frames on time;
            // late frames are not drawn from the moment the transition starts.
            for (int frame = 0; frame < 100 && LogLinesWith("after").empty(); ++frame) {
                if (drawn || LogLinesWith("before").empty()) {
                    Draw();
                }
                Frame();
            }
            ASSERT_FALSE(LogLinesWith("after").empty()) << LogText();
            Draw();
            ASSERT_EQ(0xFEDBC7u, FrameRgb(0, 0));
            ASSERT_EQ(0x204060u, FrameRgb(604, 444));
            ISurface& shot = *Stage().m_capturedScreen;
            for (const CPoint& p : {CPoint(0, 0), CPoint(320, 240), CPoint(604, 444), CPoint(639, 479)}) {
                EXPECT_EQ(FrameRgb(p.GetX(), p.GetY()), test::PixelRgb(shot, p.GetX(), p.GetY()))
                    << p.GetX() << "," << p.GetY();
            }
        }
    }
}

TEST_F(ScreenshotTest, NamesOutsideTheSaveDirectoryAndUnusableSizesAreRefused)
{
    const std::string outside = m_directory + "/evil";
    RunScript("[takess]\n"
              "[savess file=\"" +
              outside +
              "\"]\n"
              "[savess file=../evil]\n"
              "[savess file=shots/../../evil.png]\n"
              "[savess file=C:/evil]\n"
              "[savess file=zero width=0]\n"
              "[savess file=huge width=100000 height=100000]\n"
              "[savess file=negative height=-1]\n");
    const std::string refused = "保存先のフォルダの外には書き込めません（絶対パスと\"..\"は使えません）。";
    const std::vector<std::string> expected = {
        "main.iet(2): [savess file=\"" + outside + "\"] " + refused,
        "main.iet(3): [savess file=\"../evil\"] " + refused,
        "main.iet(4): [savess file=\"shots/../../evil.png\"] " + refused,
        "main.iet(5): [savess file=\"C:/evil\"] " + refused,
        "main.iet(6): 不正なパラメータです。",
        "main.iet(7): 不正なパラメータです。",
        "main.iet(8): 不正なパラメータです。",
    };
    EXPECT_EQ(expected, LogLinesWith("。")) << LogText();
    EXPECT_TRUE(SaveDirectoryEntries().empty());
    EXPECT_FALSE(Exists("evil.png"));
    EXPECT_FALSE(Exists("evil"));
}

// Everything that finds the save folder by its setting reads the setting alike: [savess], the
// [var] services file_exist and file_update_time, the rule of a slot's name and the slots. A path with "\\"
// separators is absolute from its first "\\", as every name of the game is; a relative setting
// names no folder, for it would lead wherever the process stands.
TEST_F(ScreenshotTest, EveryUserOfTheSaveFolderReadsItsSettingAlike)
{
    Write("save/saved.txt", "x");
    Write("save/slot.dat", std::string("BOWS\xE8\x03\0\0", 8));
    std::string backslashed = m_saveDirectory;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const struct {
        std::string setting;
        bool found;
    } cases[] = {
        {m_saveDirectory, true},
        {m_saveDirectory + "/", true},
        {m_directory + "/./save", true},
        {backslashed, true},
        {backslashed + "\\", true},
        {"save", false},
        {"", false},
    };
    RunScript("[stop]\n");
    Draw();
    Tag("takess", {});
    int shot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("SaveDataPath=" + c.setting);
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", c.setting);
        const std::string name = "shot" + std::to_string(++shot);
        Tag("savess", {{"file", name}});
        EXPECT_EQ(c.found, Exists("save/" + name + ".png"));
        Tag("var", {{"name", "t.exists"}, {"system", "file_exist"}, {"file", "saved.txt"}, {"save", "1"}});
        EXPECT_EQ(c.found ? 1 : 0, m_engine->GetVariables()->GetInt("t.exists"));
        Tag("var",
            {{"name", "t.time"},
             {"system", "file_update_time"},
             {"file", "saved.txt"},
             {"format", "yyyy"},
             {"noexist", "none"}});
        EXPECT_EQ(c.found, m_engine->GetVariables()->GetText("t.time") != "none");
        EXPECT_EQ(c.found, IsSlotFileName("slot.dat"));
        EXPECT_EQ(c.found, !m_engine->GetSaveData()->Save(name + ".dat", false));
        EXPECT_EQ(c.found, Exists("save/" + name + ".dat"));
    }
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_saveDirectory);
    // Only the line that a run without a home folder seals nothing, which the first save says.
    EXPECT_EQ(LogLinesWith("ホームのフォルダが見つからず"), LogLinesWith("。")) << LogText();
    EXPECT_EQ(1u, LogLinesWith("ホームのフォルダが見つからず").size()) << LogText();
}

TEST_F(ScreenshotTest, NothingCapturedWritesNoFile)
{
    RunScript("[savess file=early]\n");
    EXPECT_TRUE(SaveDirectoryEntries().empty());
}

} // namespace vordane::layertest

namespace vordane::layertest {

// A picture never takes the place of a save file, whoever names it: the game's own [savess] of a
// slot's name leaves the slot, the automatic save and the global data as they were, with a line
// in the log. Any other file of the name, and a new one, is written.
TEST_F(ScreenshotTest, APictureNeverReplacesASaveFile)
{
    RunScript("[lyc id=bg width=640 height=480 color=0000FF]\n[flip]\n[stop]\n");
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot2.dat", true));
    ASSERT_FALSE(m_engine->GetSaveData()->Save("autosave.dat", true));
    m_engine->GetSaveData()->SaveSystemData(true);
    Write("save/notes.dat", "notes");
    Draw();
    Tag("takess", {});
    const std::string slot = Read("save/slot2.dat");
    const struct {
        const char* file;
        bool written;
    } cases[] = {
        {"slot2.dat", false}, {"autosave.dat", false}, {"saveg.dat", false}, {"notes.dat", true}, {"thumb1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_log.clear();
        const std::string before = Exists(std::string("save/") + c.file) ? Read(std::string("save/") + c.file) : "";
        Tag("savess", {{"file", c.file}});
        const std::string name =
            std::string(c.file) + (std::string(c.file).find('.') == std::string::npos ? ".png" : "");
        const std::string after = Read("save/" + name);
        EXPECT_EQ(c.written, after.compare(0, 4, "\x89PNG") == 0);
        if (!c.written) {
            EXPECT_EQ(before, after);
            EXPECT_EQ(
                std::vector<std::string>{
                    std::string("main.iet(0): [savess] "
                                "セーブデータの上にはスクリーンショットを保存できないため、無視します。 file:") +
                    c.file},
                LogLinesWith("無視します"));
        } else {
            EXPECT_TRUE(LogLinesWith("無視します").empty()) << LogText();
        }
    }
    EXPECT_EQ(slot, Read("save/slot2.dat"));
    EXPECT_FALSE(m_engine->GetSaveData()->Load("slot2.dat"));

    // The game's own thumbnail macro names its file from its parameter, as ever.
    Write("macro.iet", "*thumb\n[savess file=$f]\n[return]\n");
    Draw();
    Tag("takess", {});
    Tag("thumb", {{"f", "thumb2"}});
    Frame();
    EXPECT_EQ(0u, Read("save/thumb2.png").compare(0, 4, "\x89PNG")) << LogText();
}

} // namespace vordane::layertest
