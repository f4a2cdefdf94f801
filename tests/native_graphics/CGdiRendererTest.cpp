/*
 * Tests a renderer that keeps a 32-bit frame the size of its window's client area and shows it in
 * that window. Each test gets a fresh 320 x 200 visible popup window and a new renderer, and most
 * call Init first. Pixels are written into the frame directly or through a layer, shown with
 * RenderEnd or PresentRect, and then read back from the window through ReadPresentedPixels. The
 * platform calls checked with ASSERT_FALSE report success as false.
 */
#include <memory>

#include <gtest/gtest.h>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/native/graphics/CGdiRenderer.h"
#include "platform/window/FramePresenter.h"
#include "platform/window/Window.h"

namespace vordane {
namespace {

// Every message goes to the default handler, because the window is only a place to show frames.
platform::LRESULT Procedure(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                            platform::LPARAM lParam)
{
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

class GdiRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The flag is static, so the window class is registered by the first SetUp in the process
        // and reused by every later test.
        static bool registered = false;
        if (!registered) {
            platform::WNDCLASS windowClass{};
            windowClass.lpfnWndProc = Procedure;
            windowClass.lpszClassName = "GdiRendererTest";
            ASSERT_FALSE(platform::RegisterClass(windowClass));
            registered = true;
        }
        // The 320 x 200 client size is the frame size that the tests below expect after Init.
        window = platform::CreateWindow("GdiRendererTest", "frames",
                                        platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 320, 200,
                                        nullptr, nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        // The renderer is released while its window still exists. The last test sets window to
        // null after destroying it, so this call then gets null.
        renderer.reset();
        platform::DestroyWindow(window);
    }

    // The pixel the window shows at (x, y), as 0x00RRGGBB.
    uint32_t Shown(int x, int y)
    {
        // The pixel starts non-zero, so a read that writes nothing cannot pass as the black that
        // the zero checks expect.
        uint32_t pixel = 0xDEADBEEF;
        EXPECT_FALSE(platform::ReadPresentedPixels(window, x, y, 1, 1, &pixel));
        return pixel & 0x00FFFFFF;
    }

    // Writes value low byte first into the four bytes of pixel x on row y: 0x00112233 becomes 33
    // 22 11 00. The surface must have four bytes per pixel.
    static void Put(ISurface& s, int x, int y, uint32_t value)
    {
        uint8_t* p = s.GetLine(y) + x * 4;
        for (int k = 0; k < 4; ++k)
            p[k] = uint8_t(value >> (8 * k));
    }

    platform::HWND window = nullptr;
    std::shared_ptr<CGdiRenderer> renderer = std::make_shared<CGdiRenderer>();
};

TEST_F(GdiRendererTest, FrameHasTheClientSize)
{
    EXPECT_EQ(0, renderer->GetWidth());
    EXPECT_FALSE(renderer->Init(window));
    EXPECT_EQ(320, renderer->GetWidth());
    EXPECT_EQ(200, renderer->GetHeight());
    // The pitch is 320 pixels times 4 bytes.
    EXPECT_EQ(1280, renderer->GetPitch());
    EXPECT_EQ(ISurface::PIXEL_BITS_32, renderer->GetPixelBits());
    // With no other target set, the renderer draws into its own frame.
    EXPECT_EQ(renderer.get(), renderer->GetRenderTarget());
}

TEST_F(GdiRendererTest, PresentsTheFrameInTheWindow)
{
    ASSERT_FALSE(renderer->Init(window));
    renderer->Clear();
    Put(*renderer, 0, 0, 0x00112233);      // top-left corner
    Put(*renderer, 319, 199, 0xFFAABBCC);  // the fourth byte is never shown
    renderer->RenderStart();
    renderer->RenderEnd();
    EXPECT_EQ(0x112233u, Shown(0, 0));
    EXPECT_EQ(0xAABBCCu, Shown(319, 199));
    // Clear zeroed the frame, so the pixel next to the written corner shows black.
    EXPECT_EQ(0u, Shown(1, 0));
}

TEST_F(GdiRendererTest, LayersDrawIntoTheFrame)
{
    ASSERT_FALSE(renderer->Init(window));
    renderer->Clear();
    CLayerFactory factory(renderer);
    auto layer = factory.Create();
    auto image = std::make_shared<CSurface>();
    ASSERT_FALSE(image->Init(4, 4, ISurface::PIXEL_BITS_24, 0));
    image->Fill(0x00336699);
    layer->SetImage(image);
    // The 4 x 4 image placed at (100, 50) covers columns 100 to 103 and rows 50 to 53. Column 104
    // is just outside it.
    layer->SetX(100);
    layer->SetY(50);
    layer->Update(CMatrix2D(), 255.0f);
    layer->Draw(CMatrix2D(), 255.0f);
    renderer->RenderEnd();
    EXPECT_EQ(0x336699u, Shown(100, 50));
    EXPECT_EQ(0x336699u, Shown(103, 53));
    EXPECT_EQ(0u, Shown(104, 53));
}

TEST_F(GdiRendererTest, PresentRectShowsOnlyItsPart)
{
    ASSERT_FALSE(renderer->Init(window));
    renderer->Clear();
    // The whole frame is shown black first, so only the presented part can turn white afterwards.
    renderer->RenderEnd();
    renderer->Fill(0x00FFFFFF);
    // The part spans columns 10 to 14 and rows 20 to 24, so (15, 24) keeps the black shown
    // earlier.
    const CRect part(10, 20, 5, 5);
    EXPECT_FALSE(renderer->PresentRect(&part, &part));
    EXPECT_EQ(0xFFFFFFu, Shown(10, 20));
    EXPECT_EQ(0xFFFFFFu, Shown(14, 24));
    EXPECT_EQ(0u, Shown(15, 24));
    // The rectangle starts at x = 320, past the last column of the 320-wide frame, and PresentRect
    // reports failure.
    const CRect beyond(320, 0, 10, 10);
    EXPECT_TRUE(renderer->PresentRect(&beyond, nullptr));
}

TEST_F(GdiRendererTest, CaptureCopiesTheFrameAs24Bit)
{
    ASSERT_FALSE(renderer->Init(window));
    renderer->Fill(0x80102030);
    auto shot = std::make_shared<CSurface>();
    renderer->Capture(shot);
    EXPECT_EQ(ISurface::PIXEL_BITS_24, shot->GetPixelBits());
    EXPECT_EQ(320, shot->GetWidth());
    EXPECT_EQ(200, shot->GetHeight());
    EXPECT_EQ(0x80102030u, shot->GetPixel(CPoint(319, 199)));  // fourth bytes included
}

// Clear zeroes the renderer's own frame even while another target is set, and it leaves that
// target untouched. Setting a null target returns drawing to the frame.
TEST_F(GdiRendererTest, ClearZeroesTheFrameWhateverTheTarget)
{
    ASSERT_FALSE(renderer->Init(window));
    renderer->Fill(0xFFFFFFFF);
    auto other = std::make_shared<CSurface>();
    ASSERT_FALSE(other->Init(2, 2, ISurface::PIXEL_BITS_32, 0));
    other->Fill(0xFFFFFFFF);
    renderer->SetRenderTarget(other.get());
    EXPECT_EQ(other.get(), renderer->GetRenderTarget());
    renderer->Clear();
    EXPECT_EQ(0u, renderer->GetPixel(CPoint(5, 5)));
    EXPECT_EQ(0xFFFFFFFFu, other->GetPixel(CPoint(1, 1)));
    renderer->SetRenderTarget(nullptr);
    EXPECT_EQ(renderer.get(), renderer->GetRenderTarget());
}

// A renderer given no window has no frame: its width is 0 and it has no lines. Clear and RenderEnd
// must simply return.
TEST_F(GdiRendererTest, WithoutAWindowThereIsNothingToDrawOrShow)
{
    CGdiRenderer lone;
    EXPECT_FALSE(lone.Init(nullptr));
    EXPECT_EQ(0, lone.GetWidth());
    EXPECT_EQ(nullptr, lone.GetLine(0));
    lone.Clear();
    lone.RenderEnd();

    // The window goes first: presenting afterwards must not touch what SDL freed.
    ASSERT_FALSE(renderer->Init(window));
    platform::DestroyWindow(window);
    renderer->RenderEnd();
    // The window is already destroyed, so TearDown must not destroy it again.
    window = nullptr;
}

} // namespace
} // namespace vordane
