/*
 * Implements the engine test fixture. SetUp makes a fresh game folder with a save folder, the
 * virtual clock, a cleared tween registry and the settings a 640 x 480 game boots with; MakeEngine
 * then builds the engine over those settings and routes its log into m_log. Frame moves the clock,
 * the tweens and the engine on in that order, and TearDown releases the engine before the shared
 * state it may still use.
 */
#include "tests/support/EngineTest.h"

#include <filesystem>

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "tests/support/Surfaces.h"

namespace vordane {
namespace test {

void EngineTest::SetUp()
{
    m_game = std::make_unique<GameFolder>("engine");
    m_directory = m_game->Path();
    m_saveDirectory = m_game->PathOf("save");
    std::filesystem::create_directory(m_saveDirectory);
    // The clock starts at m_now, 1000 unless a test has changed it, so Frame() continues from
    // there.
    m_clock = std::make_unique<platform::VirtualClock>(m_now);
    // The tween registry outlives a single test, so it is cleared here and again in TearDown.
    ClearTweenRegistry();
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
    // Made in SetUp, before MakeEngine, so that a test can put another screen in its place.
    m_screen = std::make_shared<FrameRenderer>(640, 480);
}

void EngineTest::TearDown()
{
    // The engine is destroyed first, while the tween registry, settings and folders it may still
    // touch on destruction exist.
    m_engine.reset();
    ClearTweenRegistry();
    CDynamicVariables::ReleaseInstance();
    m_clock.reset();
    m_game.reset();
    m_player.reset();
}

void EngineTest::UsePlayerData()
{
    m_player = std::make_unique<TempDir>("player");
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_player->Path());
}

void EngineTest::Write(const std::string& name, const std::string& bytes)
{
    m_game->Write(name, bytes);
}

std::string EngineTest::Read(const std::string& name) const
{
    return m_game->Read(name);
}

bool EngineTest::Exists(const std::string& name) const
{
    return m_game->Exists(name);
}

void EngineTest::WritePng(const std::string& name, ISurface& surface)
{
    Write(name, PngBytes(surface));
}

CVordane& EngineTest::MakeEngine(bool withStage, std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    std::shared_ptr<CStage> stage;
    if (withStage) {
        stage = std::make_shared<CStage>(nullptr, CStage::RendererList{MakeEntry(m_screen, true, surfaceFactory)});
    }
    m_engine = std::make_unique<CVordane>(nullptr, stage);
    m_engine->SetLogOutput([this](const std::string& line) {
        // Drops one trailing line feed, if there is one: "booted\n" is stored as "booted", and an
        // empty line stays empty.
        m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
    });
    return *m_engine;
}

bool EngineTest::Boot()
{
    if (!m_engine) {
        // Without an earlier MakeEngine, Boot uses an engine without graphics.
        MakeEngine();
    }
    return m_engine->Boot();
}

void EngineTest::Tag(const std::string& name, const std::map<std::string, std::string>& params, bool replay)
{
    CScriptBlock block(name, 0);
    for (const auto& param : params) {
        // A std::map key appears only once, so every parameter name is set only once.
        block.GetParams()[param.first] = param.second;
    }
    m_engine->ExecuteTag(block, replay);
}

void EngineTest::Frame(uint32_t now)
{
    // Stored so that Frame() without an argument continues 16 ms after this time.
    m_now = now;
    m_clock->Set(now);
    UpdateTweens(now);
    m_engine->Update(now);
}

void EngineTest::RunFrames(int frames)
{
    // Stops early once the engine reports STATUS_EXIT, so no frame runs after exit.
    for (int i = 0; i < frames && m_engine->GetStatus() != CVordane::STATUS_EXIT; ++i) {
        Frame();
    }
}

CStage& EngineTest::Stage()
{
    return *m_engine->GetStage();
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

} // namespace test
} // namespace vordane
