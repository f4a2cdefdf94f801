/*
 * Test helpers for stage tests. They provide a surface factory whose surfaces come out 0×0 for
 * refused pixel formats, and a renderer entry whose resize reads its size through pointers. They
 * also build image layer nodes from the stage's own layer factory and surface cache, compare
 * colours per channel, reset the stage's settings, and collect the stage's debug output for as
 * long as a helper object lives.
 */
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {

std::shared_ptr<ISurface> RefusingSurfaceFactory::Create()
{
    class Refusing : public CSurface {
    public:
        Refusing(bool refuse8, bool refuse32) : m_refuse8(refuse8), m_refuse32(refuse32) {}
        bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
        {
            // For a refused format the surface is still initialised, at 0×0, and success is
            // reported whatever that Init returns.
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

CStage::SRendererEntry MakeResizingEntry(const std::shared_ptr<FrameRenderer>& renderer,
                                         int32_t* newWidth, int32_t* newHeight)
{
    CStage::SRendererEntry entry = MakeEntry(renderer, false);
    FrameRenderer* frame = renderer.get();
    // The pointers are read when resize runs, so a test may change the size after building the
    // entry; the pointers and the renderer must outlive it.
    entry.resize = [frame, newWidth, newHeight](platform::HWND) { frame->Resize(*newWidth, *newHeight); };
    return entry;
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

testing::AssertionResult NearRgb(uint32_t expected, uint32_t actual, int tolerance)
{
    // Shifts 0, 8 and 16 cover blue, green and red; alpha is never compared. Example: 0xFF808080
    // against 0x00848080 with tolerance 4 passes, because 0x84 is 132, within 128±4.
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

DebugOutputCounter::DebugOutputCounter(CStage& stage) : m_stage(stage)
{
    // The callback captures this, so the destructor detaches it before the object goes away.
    m_stage.SetDebugOutput([this](const char* t) { text += t; });
}

DebugOutputCounter::~DebugOutputCounter()
{
    m_stage.SetDebugOutput(nullptr);
}

} // namespace vordane::stagetest
