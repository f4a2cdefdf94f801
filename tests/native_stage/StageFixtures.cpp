#include "tests/native_stage/StageFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/image/CPng.h"

namespace vordane::stagetest {

FrameRenderer::FrameRenderer(int32_t width, int32_t height, bool failsToStart)
    : m_requestedWidth(width), m_requestedHeight(height), m_failsToStart(failsToStart), m_target(this)
{
}

bool FrameRenderer::Init(platform::HWND)
{
    if (m_failsToStart)
        return true;
    CSurface::Init(m_requestedWidth, m_requestedHeight, PIXEL_BITS_32, 0);
    CSurface::Clear();
    return false;
}

void FrameRenderer::RenderStart() { ++starts; }

void FrameRenderer::RenderEnd() { ++presents; }

void FrameRenderer::Clear()
{
    ++clears;
    CSurface::Clear();
}

int32_t FrameRenderer::GetWidth() const { return CSurface::GetWidth(); }

int32_t FrameRenderer::GetHeight() const { return CSurface::GetHeight(); }

ISurface* FrameRenderer::GetRenderTarget() { return m_target; }

void FrameRenderer::SetRenderTarget(ISurface* surface) { m_target = surface ? surface : this; }

void FrameRenderer::Capture(std::shared_ptr<ISurface> surface)
{
    if (!surface || surface->Init(GetWidth(), GetHeight(), PIXEL_BITS_24, 0))
        return;
    const CRect screen(0, 0, GetWidth(), GetHeight());
    BlitNormalRgb(*surface, *this, CBlitRect(screen, screen, nullptr, nullptr));
}

void FrameRenderer::Resize(int32_t width, int32_t height)
{
    m_requestedWidth = width;
    m_requestedHeight = height;
    if (CSurface::Init(width, height, PIXEL_BITS_32, 0))
        return;
    CSurface::Clear();
}

uint32_t FrameRenderer::Rgb(int32_t x, int32_t y) { return PixelRgb(*this, x, y); }

std::shared_ptr<ISurface> RefusingSurfaceFactory::Create()
{
    class Refusing : public CSurface {
    public:
        Refusing(bool refuse8, bool refuse32) : m_refuse8(refuse8), m_refuse32(refuse32) {}
        bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
        {
            if ((bits == PIXEL_BITS_8 && m_refuse8) || (bits == PIXEL_BITS_32 && m_refuse32)) {
                CSurface::Init(0, 0, bits, flags);
                return true;
            }
            return CSurface::Init(width, height, bits, flags);
        }

    private:
        bool m_refuse8;
        bool m_refuse32;
    };
    return std::make_shared<Refusing>(m_refuse8, m_refuse32);
}

CStage::SRendererEntry MakeEntry(const std::shared_ptr<FrameRenderer>& renderer, bool software,
                                 std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    if (!surfaceFactory)
        surfaceFactory = std::make_shared<CSurfaceFactory>();
    return {renderer, std::make_shared<CLayerFactory>(renderer), surfaceFactory, software, nullptr};
}

CStage::SRendererEntry MakeResizingEntry(const std::shared_ptr<FrameRenderer>& renderer,
                                         int32_t* newWidth, int32_t* newHeight)
{
    CStage::SRendererEntry entry = MakeEntry(renderer, false);
    FrameRenderer* frame = renderer.get();
    entry.resize = [frame, newWidth, newHeight](platform::HWND) { frame->Resize(*newWidth, *newHeight); };
    return entry;
}

std::shared_ptr<CSurface> SolidSurface(int32_t width, int32_t height, uint32_t argb,
                                       ISurface::PIXEL_BITS bits)
{
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Init(width, height, bits, 0));
    surface->Fill(argb);
    return surface;
}

std::shared_ptr<ISurface> SolidSurface(ISurfaceFactory& factory, int32_t width, int32_t height,
                                       uint32_t argb, ISurface::PIXEL_BITS bits)
{
    std::shared_ptr<ISurface> surface = factory.Create();
    EXPECT_FALSE(surface->Init(width, height, bits, 0));
    surface->Lock();
    surface->Fill(argb);
    surface->Unlock();
    return surface;
}

std::shared_ptr<CVordaneLayer> ImageNode(CStage& stage, std::shared_ptr<ISurface> image, int32_t x,
                                         int32_t y)
{
    std::shared_ptr<ILayer> layer = stage.m_layerFactory->Create();
    layer->SetImage(std::move(image));
    layer->SetX(x);
    layer->SetY(y);
    return std::make_shared<CVordaneLayer>(stage.m_surfaceCache, layer);
}

uint32_t PixelRgb(ISurface& surface, int32_t x, int32_t y)
{
    return surface.GetPixel(CPoint(x, y)) & 0x00FFFFFFu;
}

testing::AssertionResult NearRgb(uint32_t expected, uint32_t actual, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int e = int((expected >> shift) & 0xFF);
        const int a = int((actual >> shift) & 0xFF);
        if (a < e - tolerance || a > e + tolerance)
            return testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
    }
    return testing::AssertionSuccess();
}

void ResetStageSettings(int32_t width, int32_t height, bool sideCut)
{
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetInt("ini.Width", width);
    settings->SetInt("ini.Height", height);
    settings->SetBool("ini.SideCut", sideCut);
    settings->SetString("ini.SidePicture", "");
    settings->SetInt("ini.SurfaceCacheSize", 0);
    settings->SetBool("ini.ForceSoftwareRender", false);
    settings->SetStringMap("ApplicationArguments", {});
}

DebugOutputCounter::DebugOutputCounter()
{
    CStage::SetDebugOutput([this](const char* t) { text += t; });
}

DebugOutputCounter::~DebugOutputCounter() { CStage::SetDebugOutput(nullptr); }

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vordane-stage-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

TempDir::~TempDir()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string TempDir::WritePng(const std::string& name, ISurface& surface) const
{
    // A surface that is not ours to share: encode a copy held by a shared pointer.
    auto copy = std::make_shared<CSurface>();
    EXPECT_FALSE(copy->Init(surface.GetWidth(), surface.GetHeight(), surface.GetPixelBits(), 0));
    for (int32_t y = 0; y < surface.GetHeight(); ++y)
        std::copy_n(surface.GetLine(y), surface.GetPitch(), copy->GetLine(y));
    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(1024)), 1024, 0};
    CPng png;
    EXPECT_FALSE(png.Encode(copy, &buffer, -1));
    const std::string path = m_path + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(buffer.data), buffer.size);
    std::free(buffer.data);
    return path;
}

void UseHeadlessVideo()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

} // namespace vordane::stagetest
