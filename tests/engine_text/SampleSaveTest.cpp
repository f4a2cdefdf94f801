// The sample game of examples/sample saved in the middle of its story and loaded by a new start
// of the engine: the page, the scene and the music come back, and the loaded game plays on to
// its end. Its fonts are pinned to box fonts of its face, whatever the machine has installed.
#include "tests/engine_text/TextTagFixture.h"

#include <algorithm>
#include <filesystem>

#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/Surfaces.h"

namespace vordane::texttest {

namespace {

void PutU32(std::string& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A pre-rendered font of UTF-16 codes ("rft3" declaring UTF-8): every printable ASCII code a
// half-width box, every other code a square one.
std::string Utf8BoxFont(int32_t size)
{
    // Code 0 (the description), 0x21-0x7E, 0x80-0xD7FF, 0xE000-0xFFFF.
    constexpr uint32_t kAscii = 94;
    constexpr uint32_t kRecords = 1 + kAscii + (0xD7FF - 0x80 + 1) + (0xFFFF - 0xE000 + 1);
    const std::string description = "[FONT]\nCHARSET=UTF-8\n";
    const std::string half = test::PngBytes(*test::SolidSurface(size / 2, size, 0xFF, ISurface::PIXEL_BITS_8));
    const std::string full = test::PngBytes(*test::SolidSurface(size, size, 0xFF, ISurface::PIXEL_BITS_8));
    const uint32_t directoryEnd = 4 + 8 * kRecords;
    std::string file = "rft3";
    file.resize(directoryEnd);
    const uint32_t halfAt = directoryEnd + static_cast<uint32_t>(description.size());
    const uint32_t fullAt = halfAt + static_cast<uint32_t>(half.size());
    for (uint32_t i = 0; i < kRecords; ++i) {
        const uint32_t at = i == 0 ? directoryEnd : (i <= kAscii ? halfAt : fullAt);
        const std::size_t length = i == 0 ? description.size() : (i <= kAscii ? half.size() : full.size());
        PutU32(file, 4 + 8 * i, at);
        PutU32(file, 8 + 8 * i, static_cast<uint32_t>(length));
    }
    return file + description + half + full;
}

class SampleSaveTest : public TextTagTest {
protected:
    void SetUp() override
    {
        TextTagTest::SetUp();
        std::filesystem::copy(VORDANE_SAMPLE, m_directory,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        for (const int32_t size : {11, 16, 20, 22, 44, 52}) {
            Write("IPAPGothic_" + std::to_string(size) + ".rft", Utf8BoxFont(size));
        }
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Charset", "utf-8");
        settings->SetInt("ini.Width", 800);
        settings->SetInt("ini.Height", 600);
        m_screen = std::make_shared<test::FrameRenderer>(800, 600);
    }

    // Whether the page on the default message layer prints the text.
    bool PageHolds(const std::string& text)
    {
        for (const CScriptBlock& block : m_engine->GetSaveData()->GetPageTags()[std::string()]) {
            const auto data = block.GetParams().find("data");
            if (block.GetTagName() == "print" && data != block.GetParams().end()
                && data->second.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> PageRecords()
    {
        std::vector<std::string> records;
        for (const CScriptBlock& block : m_engine->GetSaveData()->GetPageTags()[std::string()]) {
            std::string record = block.GetTagName();
            for (const auto& param : block.GetParams()) {
                record += " " + param.first + "=" + param.second;
            }
            records.push_back(record);
        }
        return records;
    }

    // The rows of the first line of the message window: the text there, and no glyph or bird.
    std::vector<uint32_t> FirstTextLine()
    {
        m_engine->Draw();
        std::vector<uint32_t> pixels;
        for (int32_t y = 436; y < 458; ++y) {
            const uint8_t* row = m_screen->GetLine(y);
            for (int32_t x = 56; x < 744; ++x) {
                pixels.push_back(uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]);
            }
        }
        return pixels;
    }
};

} // namespace

TEST_F(SampleSaveTest, TheSampleGameSavesAndLoadsASlot)
{
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    // The game plays itself without a display; the slot is saved at Mina's first words.
    const std::string speech = "\xE3\x80\x8C\xE3\x81\xAD\xE3\x81\x88";  // 「ねえ
    for (int frame = 0; frame < 3000; ++frame) {
        Frame();
        if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT && PageHolds(speech)
            && MessageLayer().IsTweenFinished()) {
            break;
        }
    }
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus()) << LogText();
    ASSERT_TRUE(PageHolds(speech));
    const std::vector<uint32_t> line = FirstTextLine();
    ASSERT_TRUE(std::any_of(line.begin(), line.end(), [](uint32_t rgb) {
        return (rgb >> 16) >= 0xD0 && ((rgb >> 8) & 0xFF) >= 0xD0 && (rgb & 0xFF) >= 0xC0;
    })) << "the text is drawn in the box font";
    const std::vector<std::string> page = PageRecords();
    const CVordane::CCaret position = m_engine->GetCaret();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    // The program quits and starts again; the title comes first, then the slot is loaded.
    m_engine.reset();
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    Frame();
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1"));
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText();
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ(position.m_file, m_engine->GetCaret().m_file);
    EXPECT_EQ(position.m_index, m_engine->GetCaret().m_index);
    EXPECT_EQ(page, PageRecords());
    for (const char* layer : {"bg", "ui.window", "ui.glyph", "ui.pageend", "fx.bird"}) {
        EXPECT_NE(nullptr, Stage().m_rootLayer->FindChild(layer)) << layer;
    }
    EXPECT_NE(0, m_engine->GetMusicSoundId()) << "the looping music plays again";
    Frame();
    EXPECT_EQ(line, FirstTextLine());

    // The loaded game plays on to its end.
    RunFrames(6000);
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    // Every tag of the game, its play counter's [var] included, is carried out.
    EXPECT_TRUE(LogLinesWith("未知のタグ").empty()) << LogText();
}

} // namespace vordane::texttest
