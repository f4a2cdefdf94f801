#include "projects/vordane/app/CMainWindow.h"

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/graphics/CLayerInputService.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

constexpr uint32_t kFrameRate = 60;
const char* const kDesktopTooSmall = "デスクトップ解像度が不足しているため起動できません。";

// Image layers reach the input service through this; it must be installed before the stage
// makes its first layer.
CLayerInputService g_layerInput;

} // namespace

CMainWindow::CMainWindow()
    : CGameApplication(kFrameRate),
      m_input(nullptr),
      m_screenSaver(false),
      m_destroying(false),
      m_bootFailed(false)
{
}

CMainWindow::~CMainWindow()
{
    m_engine.reset();
}

bool CMainWindow::Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                         const std::string& title, uint32_t style, int showCommand, platform::HWND parent)
{
    // A window made for GL loads the system's GL libraries; the software renderer needs none.
    platform::SetGlWindows(CStage::TriesHardwareRenderer());
    if (CGameWindow::Create(x, y, width, height, icon, className, title, style, showCommand, parent)) {
        return true;
    }
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    SetFixedAspectRatio(settings->GetBool("ini.FixedAspectRatio"));
    m_screenSaver = settings->GetBool("ini.ScreenSaver");

    m_input = CInput::CreateInstance(GetHwnd());
    ILayerInput::SetInstance(&g_layerInput);
    m_engine = std::make_unique<CVordane>(this);
    m_engine->SetFullScreenSwitch([this]() { CGameWindow::ToggleFullScreen(); });
    m_engine->SetFullScreenQuery([this]() { return CGameWindow::IsFullScreen(); });

    const std::shared_ptr<CStage>& stage = m_engine->GetStage();
    if (stage && stage->m_software) {
        // The software renderer draws at the window's size as made; a window that had to
        // shrink cannot show the game.
        if (width != GetWidth() || height != GetHeight()) {
            // A start-up failure, and the whole report of it: stderr gets it too.
            platform::MessageBoxLogged(GetHwnd(), kDesktopTooSmall, "", platform::MB_OK);
            return true;
        }
        // A window as large as the screen (0 x 0) keeps the client area it was made with, the
        // one the renderer draws; a size of 0 would leave the frame alone.
        platform::RECT client{0, 0, width, height};
        if (width == 0 || height == 0) {
            platform::GetClientRect(GetHwnd(), client);
        }
        Resize(x, y, client.right, client.bottom, GetStyle() & ~(platform::WS_THICKFRAME | platform::WS_MAXIMIZEBOX));
    }
    m_bootFailed = m_engine->Boot();
    return m_bootFailed;
}

void CMainWindow::OnFrame()
{
    const uint32_t now = GetFps()->GetTime();
    UpdateTweens(now);
    // While a dialog is open its own window takes the input.
    if (m_engine->GetStatus() != CVordane::STATUS_DIALOG && m_input != nullptr) {
        m_input->Update(now);
    }
    m_engine->Update(now);
    if (m_engine->GetStatus() == CVordane::STATUS_EXIT) {
        PostDestroy();
    }
    GetFps()->SetNoWait(m_engine->IsSkipping());
}

void CMainWindow::OnDraw()
{
    m_engine->Draw();
}

void CMainWindow::OnDrawDeferred()
{
    if (const std::shared_ptr<CStage>& stage = m_engine->GetStage()) {
        stage->DeferRender();
    }
}

void CMainWindow::PostDestroy()
{
    platform::PostMessage(GetHwnd(), platform::WM_DESTROY, 0, 0);
}

bool CMainWindow::OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                            platform::LRESULT* result)
{
    CGameWindow::OnMessage(hwnd, message, wParam, lParam, result);
    switch (message) {
    case platform::WM_DESTROY:
        if (!m_destroying) {
            m_destroying = true;
            if (m_engine && m_engine->GetStatus() != CVordane::STATUS_EXIT) {
                m_engine->AutoSaveOnExit();
            }
        }
        platform::PostQuitMessage(0);
        break;
    case platform::WM_SIZE:
        if (m_engine) {
            if (wParam == platform::SIZE_RESTORED) {
                m_engine->UpdateScreenRect();
            } else if (wParam == platform::SIZE_MAXIMIZED) {
                m_engine->ToggleFullScreen();
            }
        }
        break;
    case platform::WM_CLOSE:
        PostDestroy();
        break;
    case platform::WM_KEYDOWN:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
        if (m_screenSaver) {
            PostDestroy();
        }
        break;
    case platform::WM_SYSKEYDOWN:
        if (m_screenSaver) {
            PostDestroy();
        }
        if (wParam == static_cast<platform::WPARAM>(platform::VK_RETURN)) {
            if (m_engine) {
                m_engine->ToggleFullScreen();
            }
        } else if (wParam == static_cast<platform::WPARAM>(platform::VK_F4)) {
            PostDestroy();
        }
        break;
    case platform::WM_MOUSEMOVE:
        if (m_screenSaver) {
            const CPoint point(platform::LOWORD(static_cast<uintptr_t>(lParam)),
                               platform::HIWORD(static_cast<uintptr_t>(lParam)));
            if (m_firstMousePoint.GetX() == 0 && m_firstMousePoint.GetY() == 0) {
                m_firstMousePoint = point;
            } else if (point.GetX() != m_firstMousePoint.GetX() || point.GetY() != m_firstMousePoint.GetY()) {
                PostDestroy();
            }
        }
        break;
    case platform::WM_MOUSEWHEEL: {
        if (m_screenSaver) {
            PostDestroy();
        }
        // One notch per message; several notches at once are not a wheel step here.
        const uint16_t delta = platform::HIWORD(wParam);
        if (m_input != nullptr && delta == 120) {
            m_input->OnWheel(true);
        } else if (m_input != nullptr && delta == 0xFF88) {
            m_input->OnWheel(false);
        }
        break;
    }
    default:
        return true;
    }
    if (result != nullptr) {
        *result = 0;
    }
    return false;
}

} // namespace vordane
