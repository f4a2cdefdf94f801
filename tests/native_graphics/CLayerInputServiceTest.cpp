/*
 * Checks that CLayerInputService lets a layer see the program's CInput: the cursor's position in
 * the client area and the left button's state. A layer uses these to detect a click on itself.
 * With no CInput yet, the service reports nothing pressed and a zero mouse point.
 */
#include <memory>

#include <gtest/gtest.h>

#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/native/graphics/CLayerInputService.h"
#include "classes/native/input/CInput.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"

namespace vordane {
namespace {

platform::LRESULT Procedure(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                            platform::LPARAM lParam)
{
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// The program's input service reaches layers through the adapter: the client point for the hit
// test, the left button for the click.
TEST(CLayerInputService, LayersHearTheProgramsInputService)
{
    CLayerInputService service;
    EXPECT_FALSE(service.IsDown(1));  // no input service yet
    EXPECT_EQ(0, service.GetMousePoint().GetX());

    platform::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = "LayerInputTest";
    ASSERT_FALSE(platform::RegisterClass(windowClass));
    platform::HWND window = platform::CreateWindow(
        "LayerInputTest", "input", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 200, 100,
        nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    platform::SetForegroundWindow(window);
    // CInput is created for the window before the service is installed as the ILayerInput instance
    // that layers consult.
    CInput* input = CInput::CreateInstance(window);
    ILayerInput::SetInstance(&service);

    auto layer = std::make_shared<CLayer>(std::make_shared<CNullRenderer>());
    auto image = std::make_shared<CSurface>();
    ASSERT_FALSE(image->Init(10, 10, ISurface::PIXEL_BITS_32, 0));
    image->Fill(0xFFFFFFFF);
    layer->SetImage(image);
    layer->SetX(40);
    layer->SetY(20);
    int clicks = 0;
    // The 10 x 10 layer at (40, 20) covers client columns 40 to 49 and rows 20 to 29.
    layer->SetEventHandler(ILayer::EVENT_CLICK, [&clicks] { ++clicks; });

    platform::POINT corner = {0, 0};
    platform::ClientToScreen(window, corner);
    // The cursor is placed at client point (45, 25), inside the layer.
    platform::SetCursorPos(corner.x + 45, corner.y + 25);
    platform::SetKeyDown(platform::VK_LBUTTON, true);
    // CInput samples the button and cursor first; the layer's Update then performs the hit test
    // and raises the click.
    input->Update(1000);
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(45, service.GetClientMousePoint().GetX());
    EXPECT_EQ(1, clicks);

    platform::SetKeyDown(platform::VK_LBUTTON, false);
    // The global instance is cleared because it points at this test's local service. Key states
    // are reset so later tests start with no key down.
    ILayerInput::SetInstance(nullptr);
    CInput::ReleaseInstance();
    platform::ResetKeyStates();
    platform::DestroyWindow(window);
}

} // namespace
} // namespace vordane
