#include "tests/engine_text/TextTagFixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/image/CPng.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "platform/os/Path.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::texttest {

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// A grey PNG of full coverage: the whole glyph cell is ink.
std::string SolidGreyPng(int32_t width, int32_t height)
{
    auto surface = std::make_shared<CSurface>();
    if (surface->Init(width, height, ISurface::PIXEL_BITS_8, 0)) {
        return std::string();
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memset(surface->GetLine(y), 0xFF, static_cast<std::size_t>(width));
    }
    // The encoder grows the block it is given; a null block would only be counted into.
    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(256)), 256, 0};
    CPng png;
    std::string bytes;
    if (!png.Encode(surface, &buffer, -1) && buffer.data != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.size));
    }
    std::free(buffer.data);
    return bytes;
}

void PutU32(std::string& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A pre-rendered "rft1" font of the size: every single-byte code a half-width cell, every
// double-byte code a square cell, all of full coverage. Its records all point at two entries.
std::string BoxFont(int32_t size)
{
    // The "rft1" ranges: 0x21-0x7E and 0xA1-0xDF (157 single-byte codes), then the double-byte ones.
    constexpr uint32_t kSingleByteRecords = 94 + 63;
    constexpr uint32_t kRecords = 13180;
    const std::string half = SolidGreyPng(size / 2, size);
    const std::string full = SolidGreyPng(size, size);
    const uint32_t directoryEnd = 4 + 8 * kRecords;
    std::string file = "rft1";
    file.resize(directoryEnd);
    for (uint32_t i = 0; i < kRecords; ++i) {
        const bool single = i < kSingleByteRecords;
        PutU32(file, 4 + 8 * i, single ? directoryEnd : directoryEnd + static_cast<uint32_t>(half.size()));
        PutU32(file, 8 + 8 * i, static_cast<uint32_t>(single ? half.size() : full.size()));
    }
    return file + half + full;
}

} // namespace

bool FrameRenderer::Init(platform::HWND)
{
    if (CSurface::Init(kScreenWidth, kScreenHeight, PIXEL_BITS_32, 0)) {
        return true;
    }
    CSurface::Clear();
    return false;
}

void TextTagTest::SetUp()
{
    char pattern[] = "/tmp/vordane-texttags-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_directory = pattern;
    std::filesystem::create_directory(m_directory + "/save");
    platform::SetBaseDirectory(m_directory);
    CPackFile::ClearCache();
    CFontRenderer::ClearCaches();
    ClearTweenRegistry();
    ILayerInput::SetInstance(&m_mouse);
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("ini.Boot", "main.iet");
    settings->SetString("ini.Charset", "");
    settings->SetInt("ini.DebugMode", 1);
    settings->SetInt("ini.DebugLevel", 3);
    settings->SetInt("ini.DebugServer", 0);
    settings->SetInt("ini.Width", kScreenWidth);
    settings->SetInt("ini.Height", kScreenHeight);
    settings->SetString("GameDataPath", m_directory);
    settings->SetString("SaveDataPath", m_directory + "/save");
    Write("box_24.rft", BoxFont(24));
    Write("box_12.rft", BoxFont(12));
}

void TextTagTest::TearDown()
{
    m_engine.reset();
    ClearTweenRegistry();
    ILayerInput::SetInstance(nullptr);
    CDynamicVariables::ReleaseInstance();
    CPackFile::ClearCache();
    CFontRenderer::ClearCaches();
    platform::SetBaseDirectory(std::string());
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

void TextTagTest::Write(const std::string& name, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(m_directory) / name, std::ios::binary);
    out << bytes;
}

void TextTagTest::Start(const std::string& script, bool firstFrame)
{
    Write("main.iet", std::string(kHeader) + script);
    m_screen = std::make_shared<FrameRenderer>();
    CStage::SRendererEntry entry;
    entry.renderer = m_screen;
    entry.layerFactory = std::make_shared<CLayerFactory>(m_screen);
    entry.surfaceFactory = std::make_shared<CSurfaceFactory>();
    entry.software = true;
    auto stage = std::make_shared<CStage>(nullptr, CStage::RendererList{entry});
    m_engine = std::make_unique<CVordane>(nullptr, stage);
    m_engine->SetLogOutput([this](const std::string& line) {
        m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
    });
    ASSERT_FALSE(m_engine->Boot());
    if (firstFrame) {
        Frame();
    }
}

void TextTagTest::Frame()
{
    m_now += 16;
    UpdateTweens(m_now);
    m_engine->Update(m_now);
}

void TextTagTest::SkipFromHere()
{
    std::set<int32_t>& read = m_engine->GetAlreadyRead()["main.iet"];
    for (int32_t index = 0; index < 100; ++index) {
        read.insert(index);
    }
    m_engine->SetCommandSkip(true, true);
}

void TextTagTest::Click()
{
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame();
}

uint32_t TextTagTest::Pixel(int32_t x, int32_t y)
{
    m_engine->Draw();
    const uint8_t* p = m_screen->GetLine(y) + 4 * x;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool TextTagTest::AnyInk(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    m_engine->Draw();
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* row = m_screen->GetLine(y);
        for (int32_t x = x0; x < x1; ++x) {
            if ((row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) != 0) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> TextTagTest::LogLinesWith(const std::string& text) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_log) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> TextTagTest::PageTagNames(const std::string& layer) const
{
    std::vector<std::string> names;
    for (const CScriptBlock& block : m_engine->GetSaveData()->GetPageTags()[layer]) {
        names.push_back(block.GetTagName());
    }
    return names;
}

std::string TextTagTest::PageTagData(const std::string& layer, std::size_t index, const char* param) const
{
    const std::vector<CScriptBlock>& tags = m_engine->GetSaveData()->GetPageTags()[layer];
    if (index >= tags.size()) {
        return "(none)";
    }
    const auto found = tags[index].GetParams().find(param);
    return found != tags[index].GetParams().end() ? found->second : "(absent)";
}

CStage& TextTagTest::Stage() const
{
    return *m_engine->GetStage();
}

CLinkableTextLayer& TextTagTest::MessageLayer() const
{
    return *Stage().m_currentMessageLayer;
}

std::shared_ptr<CLayerSet> TextTagTest::AddImageLayer(const std::string& name, int32_t x, int32_t y, int32_t width,
                                                       int32_t height, uint32_t rgb)
{
    CStage& stage = Stage();
    auto image = std::make_shared<CSurface>();
    image->Init(width, height, ISurface::PIXEL_BITS_32, 0);
    image->Fill(0xFF000000u | rgb);
    std::shared_ptr<ILayer> layer = stage.m_layerFactory->Create();
    layer->SetImage(image);
    auto node = std::make_shared<CVordaneLayer>(stage.m_surfaceCache, layer);
    node->SetX(x);
    node->SetY(y);
    stage.m_rootLayer->SetChild(name, node);
    stage.m_rootLayer->Flip();
    return node;
}

} // namespace vordane::texttest
