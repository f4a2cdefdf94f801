#include "tests/engine_layer/LayerTagFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/image/CPng.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/os/Path.h"

namespace vordane::layertest {

FrameRenderer::FrameRenderer(int32_t width, int32_t height) : m_width(width), m_height(height), m_target(this) {}

bool FrameRenderer::Init(platform::HWND)
{
    CSurface::Init(m_width, m_height, PIXEL_BITS_32, 0);
    CSurface::Clear();
    return false;
}

void FrameRenderer::Capture(std::shared_ptr<ISurface> surface)
{
    if (!surface || surface->Init(GetWidth(), GetHeight(), PIXEL_BITS_24, 0)) {
        return;
    }
    const CRect screen(0, 0, GetWidth(), GetHeight());
    BlitNormalRgb(*surface, *this, CBlitRect(screen, screen, nullptr, nullptr));
}

void FrameRenderer::Resize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    Init(nullptr);
}

std::shared_ptr<CSurface> Solid(int32_t width, int32_t height, uint32_t argb, ISurface::PIXEL_BITS bits)
{
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Init(width, height, bits, 0));
    if (bits == ISurface::PIXEL_BITS_8) {
        for (int32_t y = 0; y < height; ++y) {
            std::fill_n(surface->GetLine(y), width, uint8_t(argb));
        }
    } else {
        surface->Fill(argb);
    }
    return surface;
}

void LayerTagTest::SetUp()
{
    char pattern[] = "/tmp/vordane-layertags-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_directory = pattern;
    m_saveDirectory = m_directory + "/save";
    std::filesystem::create_directory(m_saveDirectory);
    platform::SetBaseDirectory(m_directory);
    CPackFile::ClearCache();
    m_clock = std::make_unique<platform::VirtualClock>(m_now);
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("ini.Boot", "main.iet");
    settings->SetString("ini.Charset", "");
    settings->SetInt("ini.DebugMode", 1);
    settings->SetInt("ini.DebugLevel", 3);
    settings->SetInt("ini.DebugServer", 0);
    settings->SetInt("ini.Width", 640);
    settings->SetInt("ini.Height", 480);
    settings->SetInt("ini.SurfaceCacheSize", 16 << 20);
    settings->SetString("GameDataPath", m_directory);
    settings->SetString("SaveDataPath", m_saveDirectory);
    m_renderer = std::make_shared<FrameRenderer>(640, 480);
}

void LayerTagTest::TearDown()
{
    m_engine.reset();
    ClearTweenRegistry();
    CDynamicVariables::ReleaseInstance();
    CPackFile::ClearCache();
    platform::SetBaseDirectory(std::string());
    m_clock.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

void LayerTagTest::MakeEngine(std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    if (!Exists("main.iet")) {
        WriteFile("main.iet", "");
    }
    CStage::SRendererEntry entry;
    entry.renderer = m_renderer;
    entry.layerFactory = std::make_shared<CLayerFactory>(m_renderer);
    entry.surfaceFactory = surfaceFactory ? surfaceFactory : std::make_shared<CSurfaceFactory>();
    entry.software = true;
    auto stage = std::make_shared<CStage>(nullptr, CStage::RendererList{entry});
    m_engine = std::make_unique<CVordane>(nullptr, stage);
    m_engine->SetLogOutput([this](const std::string& line) {
        m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
    });
    ASSERT_FALSE(m_engine->Boot());
}

void LayerTagTest::RunScript(const std::string& text)
{
    WriteFile("main.iet", text);
    MakeEngine();
    Frame(m_now + 16);
}

void LayerTagTest::Tag(const std::string& name, const std::map<std::string, std::string>& params, bool replay)
{
    CScriptBlock block(name, 0);
    for (const auto& param : params) {
        block.GetParams()[param.first] = param.second;
    }
    m_engine->ExecuteTag(block, replay);
}

void LayerTagTest::Frame(uint32_t now)
{
    m_now = now;
    m_clock->Set(now);
    UpdateTweens(now);
    m_engine->Update(now);
}

void LayerTagTest::Draw()
{
    m_engine->Draw();
}

void LayerTagTest::WritePng(const std::string& name, ISurface& surface)
{
    // The encoder takes a shared surface: a copy of the caller's.
    auto copy = std::make_shared<CSurface>();
    ASSERT_FALSE(copy->Init(surface.GetWidth(), surface.GetHeight(), surface.GetPixelBits(), 0));
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        std::copy_n(surface.GetLine(y), surface.GetPitch(), copy->GetLine(y));
    }
    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(1024)), 1024, 0};
    CPng png;
    ASSERT_FALSE(png.Encode(copy, &buffer, -1));
    WriteFile(name, std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.size)));
    std::free(buffer.data);
}

void LayerTagTest::WriteFile(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path full = std::filesystem::path(m_directory) / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
}

bool LayerTagTest::Exists(const std::string& path) const
{
    return std::filesystem::exists(std::filesystem::path(m_directory) / path);
}

std::vector<std::string> LayerTagTest::LogLinesWith(const std::string& text) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_log) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string LayerTagTest::LogText() const
{
    std::string text;
    for (const std::string& line : m_log) {
        text += line + "\n";
    }
    return text;
}

std::shared_ptr<CLayerSet> LayerTagTest::Node(const std::string& path)
{
    return Stage().m_rootLayer->FindChild(path);
}

int32_t LayerTagTest::Users(const std::string& name)
{
    const CSurfaceManager::SurfaceMap& active = Stage().m_surfaceCache->GetActiveSurfaces();
    const auto found = active.find(name);
    return found == active.end() ? 0 : Stage().m_surfaceCache->GetRefCount(found->second.get());
}

uint32_t LayerTagTest::FrameRgb(int32_t x, int32_t y)
{
    return m_renderer->GetPixel(CPoint(x, y)) & 0x00FFFFFFu;
}

} // namespace vordane::layertest
