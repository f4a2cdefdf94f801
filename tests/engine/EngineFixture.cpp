/*
 * Each engine test gets its own temporary game directory with a save folder, the settings a game
 * starts with, and an engine, optionally over a null-renderer stage, whose log lines are collected
 * in m_log. SetUp must run before Write, MakeEngine or Boot, because they use m_directory and the
 * settings that point at it. Frame and RunFrames need an engine from MakeEngine or Boot. TearDown
 * destroys the engine first, then clears the shared state and deletes the directory.
 */
#include "tests/engine/EngineFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "platform/os/Path.h"

namespace vordane::test {

void EngineTest::SetUp()
{
    char pattern[] = "/tmp/vordane-engine-XXXXXX";
    // mkdtemp fills in the XXXXXX of pattern in place, so afterwards pattern names the created
    // folder; if it fails, the ASSERT returns from SetUp before any setting is written.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_directory = pattern;
    m_saveDirectory = m_directory + "/save";
    std::filesystem::create_directory(m_saveDirectory);
    platform::SetBaseDirectory(m_directory);
    CPackFile::ClearCache();
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("ini.Boot", "main.iet");
    settings->SetString("ini.Charset", "");
    settings->SetInt("ini.DebugMode", 1);
    settings->SetInt("ini.DebugLevel", 3);
    settings->SetInt("ini.DebugServer", 0);
    settings->SetInt("ini.Width", 640);
    settings->SetInt("ini.Height", 480);
    settings->SetString("GameDataPath", m_directory);
    settings->SetString("SaveDataPath", m_saveDirectory);
}

void EngineTest::TearDown()
{
    // The engine goes first, while the tween registry, settings and files it was built over still
    // exist.
    m_engine.reset();
    ClearTweenRegistry();
    CDynamicVariables::ReleaseInstance();
    CPackFile::ClearCache();
    platform::SetBaseDirectory(std::string());
    // remove_all reports errors through ignored, so a failed removal does not throw out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

void EngineTest::Write(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = std::filesystem::path(m_directory) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string EngineTest::Read(const std::string& name) const
{
    std::ifstream in(std::filesystem::path(m_directory) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool EngineTest::Exists(const std::string& name) const
{
    return std::filesystem::exists(std::filesystem::path(m_directory) / name);
}

CVordane& EngineTest::MakeEngine(bool withStage)
{
    std::shared_ptr<CStage> stage;
    if (withStage) {
        auto renderer = std::make_shared<CNullRenderer>();
        // The explicit CSurface:: qualifier calls that class's Init rather than any override; 640
        // x 480 matches ini.Width and ini.Height.
        renderer->CSurface::Init(640, 480, ISurface::PIXEL_BITS_32, 0);
        CStage::SRendererEntry entry;
        entry.renderer = renderer;
        entry.layerFactory = std::make_shared<CLayerFactory>(renderer);
        entry.surfaceFactory = std::make_shared<CSurfaceFactory>();
        entry.software = true;
        stage = std::make_shared<CStage>(nullptr, CStage::RendererList{entry});
    }
    m_engine = std::make_unique<CVordane>(nullptr, stage);
    m_engine->SetLogOutput([this](const std::string& line) {
        // Drops one trailing line feed only: "abc\n" becomes "abc", while "abc" and "" stay
        // unchanged.
        m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
    });
    return *m_engine;
}

bool EngineTest::Boot()
{
    // An engine made earlier with MakeEngine(true) is kept and booted.
    if (!m_engine) {
        MakeEngine();
    }
    return m_engine->Boot();
}

void EngineTest::Frame(uint32_t now)
{
    m_now = now;
    UpdateTweens(now);
    m_engine->Update(now);
}

void EngineTest::RunFrames(int frames)
{
    // Each frame is 16 after the last, so from m_now 1000 three frames run at 1016, 1032 and 1048;
    // the loop stops early once the engine reaches STATUS_EXIT.
    for (int i = 0; i < frames && m_engine->GetStatus() != CVordane::STATUS_EXIT; ++i) {
        Frame(m_now + 16);
    }
}

std::vector<std::string> EngineTest::LogLinesWith(const std::string& text) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_log) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string EngineTest::LogText() const
{
    std::string text;
    for (const std::string& line : m_log) {
        text += line;
        text += '\n';
    }
    return text;
}

} // namespace vordane::test
