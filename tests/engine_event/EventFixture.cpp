#include "tests/engine_event/EventFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "platform/os/Path.h"

namespace vordane::eventtest {

namespace {

// [mark what=...] is a macro that does nothing but leave its trace.
const char* const kMacros = "*mark\n[return]\n";

} // namespace

std::string Describe(const CScriptBlock& block)
{
    std::string text = block.GetTagName();
    for (const auto& param : block.GetParams()) {
        text += " " + param.first + "=" + param.second;
    }
    return text;
}

void EventTest::SetUp()
{
    char pattern[] = "/tmp/vordane-events-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_directory = pattern;
    std::filesystem::create_directory(m_directory + "/save");
    platform::SetBaseDirectory(m_directory);
    CPackFile::ClearCache();
    ClearTweenRegistry();
    m_clock = std::make_unique<platform::VirtualClock>(m_now);
    ILayerInput::SetInstance(&m_mouse);
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("ini.Boot", "main.iet");
    settings->SetString("ini.Charset", "");
    settings->SetInt("ini.DebugMode", 1);
    settings->SetInt("ini.DebugLevel", 3);
    settings->SetInt("ini.DebugServer", 0);
    settings->SetInt("ini.Width", 640);
    settings->SetInt("ini.Height", 480);
    settings->SetString("GameDataPath", m_directory);
    settings->SetString("SaveDataPath", m_directory + "/save");
}

void EventTest::TearDown()
{
    m_engine.reset();
    ClearTweenRegistry();
    ILayerInput::SetInstance(nullptr);
    CDynamicVariables::ReleaseInstance();
    CPackFile::ClearCache();
    platform::SetBaseDirectory(std::string());
    m_clock.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

void EventTest::Write(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = std::filesystem::path(m_directory) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void EventTest::Start(const std::string& script)
{
    m_log.clear();
    Write("main.iet", script);
    Write("macro.iet", kMacros);
    auto renderer = std::make_shared<CNullRenderer>();
    renderer->CSurface::Init(640, 480, ISurface::PIXEL_BITS_32, 0);
    CStage::SRendererEntry entry;
    entry.renderer = renderer;
    entry.layerFactory = std::make_shared<CLayerFactory>(renderer);
    entry.surfaceFactory = std::make_shared<CSurfaceFactory>();
    entry.software = true;
    auto stage = std::make_shared<CStage>(nullptr, CStage::RendererList{entry});
    m_engine = std::make_unique<CVordane>(nullptr, stage);
    m_engine->SetLogOutput([this](const std::string& line) {
        m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
    });
    ASSERT_FALSE(m_engine->Boot());
    Next();
}

void EventTest::Tag(const std::string& name, const std::map<std::string, std::string>& params, bool replay)
{
    CScriptBlock block(name, 0);
    for (const auto& param : params) {
        block.GetParams()[param.first] = param.second;
    }
    m_engine->ExecuteTag(block, replay);
}

void EventTest::Frame(uint32_t now)
{
    m_now = now;
    m_clock->Set(now);
    UpdateTweens(now);
    m_engine->Update(now);
}

void EventTest::Click(int32_t x, int32_t y)
{
    m_mouse.mouse = CPoint(x, y);
    m_mouse.pressed = true;
    Next();
    m_mouse.pressed = false;
    Next();
}

void EventTest::MoveMouse(int32_t x, int32_t y)
{
    m_mouse.mouse = CPoint(x, y);
    Next();
}

std::vector<std::string> EventTest::MarkOrder() const
{
    static const std::regex mark(R"((^|[ :])mark .*what="([^"]*)\")");
    std::vector<std::string> names;
    for (const std::string& line : m_log) {
        std::smatch found;
        if (std::regex_search(line, found, mark)) {
            names.push_back(found[2].str());
        }
    }
    return names;
}

int32_t EventTest::Marks(const std::string& name) const
{
    int32_t count = 0;
    for (const std::string& mark : MarkOrder()) {
        count += mark == name ? 1 : 0;
    }
    return count;
}

std::vector<std::string> EventTest::LogLinesWith(const std::string& text) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_log) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string EventTest::LogText() const
{
    std::string text;
    for (const std::string& line : m_log) {
        text += line + "\n";
    }
    return text;
}

std::shared_ptr<CLayerSet> EventTest::Node(const std::string& path)
{
    return Stage().m_rootLayer->FindChild(path);
}

std::vector<std::string> EventTest::Records(const std::string& layer)
{
    std::vector<std::string> records;
    const auto& all = m_engine->GetSaveData()->GetLayerRecords();
    const auto found = all.find(layer);
    if (found != all.end()) {
        for (const CScriptBlock& block : found->second) {
            records.push_back(Describe(block));
        }
    }
    return records;
}

} // namespace vordane::eventtest
