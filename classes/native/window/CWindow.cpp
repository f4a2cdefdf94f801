#include "classes/native/window/CWindow.h"

#include <algorithm>
#include <deque>

#include "platform/window/Window.h"

namespace vordane {

namespace {

constexpr const char* kCoreProperty = "core";

// Every top-level window in the order of creation; it does not own them.
std::deque<CWindow*>& WindowList()
{
    static std::deque<CWindow*> list;
    return list;
}

} // namespace

CWindow* GetMainWindow()
{
    return WindowList().empty() ? nullptr : WindowList().front();
}

CWindow::CWindow()
    : m_x(0),
      m_y(0),
      m_width(0),
      m_height(0),
      m_aspectRatio(1.0f),
      m_style(0),
      m_showCommand(0),
      m_parent(nullptr),
      m_screenWidth(0),
      m_screenHeight(0),
      m_frameWidth(0),
      m_frameHeight(0),
      m_hwnd(nullptr),
      m_hdc(nullptr),
      m_alive(std::make_shared<bool>(true))
{
}

CWindow::~CWindow()
{
    *m_alive = false;
    CWindow::Destroy();
    auto& list = WindowList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
    }
}

bool CWindow::Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                     const std::string& title, uint32_t style, int showCommand, platform::HWND parent)
{
    Destroy();

    style |= platform::WS_CLIPCHILDREN;
    m_className = className;
    m_style = style;
    m_showCommand = showCommand;
    m_parent = parent;

    m_screenWidth = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    m_screenHeight = platform::GetSystemMetrics(platform::SM_CYSCREEN);

    int outerWidth = m_screenWidth;
    int outerHeight = m_screenHeight;
    m_frameWidth = 0;
    m_frameHeight = 0;
    if (width != 0 && height != 0) {
        platform::RECT rect{0, 0, width, height};
        platform::AdjustWindowRect(rect, style);
        outerWidth = rect.right - rect.left;
        outerHeight = rect.bottom - rect.top;
        m_frameWidth = outerWidth - width;
        m_frameHeight = outerHeight - height;
    }
    if (width > 0 && height > 0 && !platform::HasDesktop()) {
        // Without a desktop (a headless run) there is nothing to fit: the screen is as large as
        // the window asks, and the window is centred on it as anywhere else.
        m_screenWidth = std::max(m_screenWidth, outerWidth);
        m_screenHeight = std::max(m_screenHeight, outerHeight);
    }
    if (outerWidth > m_screenWidth || outerHeight > m_screenHeight) {
        return true;
    }

    if (x == kCentered) {
        x = (m_screenWidth - outerWidth) / 2;
    }
    if (y == kCentered) {
        y = (m_screenHeight - outerHeight) / 2;
    }
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (width != 0 && height != 0) {
        m_aspectRatio = static_cast<float>(static_cast<double>(static_cast<uint32_t>(width)) /
                                           static_cast<double>(static_cast<uint32_t>(height)));
    } else {
        // The window covers the screen, so its proportions are the screen's; a ratio of 0 or
        // infinity would later be turned into sizes.
        m_aspectRatio = m_screenHeight > 0 ? static_cast<float>(static_cast<double>(m_screenWidth) / m_screenHeight)
                                           : 1.0f;
    }

    platform::WNDCLASS windowClass{};
    windowClass.style = platform::CS_HREDRAW | platform::CS_VREDRAW;
    windowClass.lpfnWndProc = &CWindow::WindowProc;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = className.c_str();
    if (platform::RegisterClass(windowClass)) {
        return true;
    }

    m_hwnd = platform::CreateWindow(className.c_str(), title.c_str(), style, x, y, outerWidth, outerHeight, parent,
                                    this);
    if (m_hwnd == nullptr) {
        return true;
    }
    platform::SetProp(m_hwnd, kCoreProperty, this);
    platform::ShowWindow(m_hwnd, showCommand);
    m_hdc = platform::GetDC(m_hwnd);

    // Created again: the window keeps its place in the list instead of being listed twice,
    // which would leave a dangling entry behind after the destructor.
    auto& list = WindowList();
    if (parent == nullptr && std::find(list.begin(), list.end(), this) == list.end()) {
        list.push_back(this);
    }
    return false;
}

void CWindow::Resize(int x, int y, int width, int height, uint32_t style)
{
    platform::RECT rect{0, 0, width, height};
    platform::AdjustWindowRect(rect, style);
    const int outerWidth = rect.right - rect.left;
    const int outerHeight = rect.bottom - rect.top;
    m_frameWidth = outerWidth - width;
    m_frameHeight = outerHeight - height;
    if (x == kCentered) {
        x = (m_screenWidth - outerWidth) / 2;
    }
    if (y == kCentered) {
        y = (m_screenHeight - outerHeight) / 2;
    }
    platform::SetWindowStyle(m_hwnd, style);
    platform::SetWindowPos(m_hwnd, platform::HWND_TOP, x, y, outerWidth, outerHeight,
                           platform::SWP_NOZORDER | platform::SWP_FRAMECHANGED | platform::SWP_SHOWWINDOW |
                               platform::SWP_NOCOPYBITS);
}

void CWindow::Destroy()
{
    if (m_hwnd != nullptr) {
        platform::ReleaseDC(m_hwnd, m_hdc);
        m_hdc = nullptr;
        // Without "core" the messages sent while the window goes away no longer reach this object.
        platform::RemoveProp(m_hwnd, kCoreProperty);
        platform::DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    if (!m_className.empty()) {
        platform::UnregisterClass(m_className.c_str());
        m_className.clear();
    }
}

int CWindow::GetX() const { return m_x; }
int CWindow::GetY() const { return m_y; }
int CWindow::GetWidth() const { return m_width; }
int CWindow::GetHeight() const { return m_height; }
float CWindow::GetAspectRatio() const { return m_aspectRatio; }
std::string CWindow::GetClassName() const { return m_className; }
uint32_t CWindow::GetStyle() const { return m_style; }
int CWindow::GetShowCommand() const { return m_showCommand; }
platform::HWND CWindow::GetParent() const { return m_parent; }
int CWindow::GetScreenWidth() const { return m_screenWidth; }
int CWindow::GetScreenHeight() const { return m_screenHeight; }
platform::HWND CWindow::GetHwnd() const { return m_hwnd; }
platform::HDC CWindow::GetHdc() const { return m_hdc; }

void CWindow::AddHandler(int key, Handler handler)
{
    m_handlers[key] = std::make_shared<Handler>(std::move(handler));
}

void CWindow::RemoveHandler(int key)
{
    m_handlers.erase(key);
}

bool CWindow::OnMessage(platform::HWND, uint32_t, platform::WPARAM, platform::LPARAM, platform::LRESULT*)
{
    return true;
}

platform::LRESULT CWindow::WindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                      platform::LPARAM lParam)
{
    if (hwnd == nullptr) {
        return 0;
    }
    CWindow* window = nullptr;
    if (message == platform::WM_CREATE) {
        // The property is set only after creation; WM_CREATE carries the object itself.
        const auto* create = reinterpret_cast<const platform::CREATESTRUCT*>(lParam);
        window = create != nullptr ? static_cast<CWindow*>(create->lpCreateParams) : nullptr;
    } else {
        window = static_cast<CWindow*>(platform::GetProp(hwnd, kCoreProperty));
    }
    if (window == nullptr) {
        return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }
    return window->Dispatch(hwnd, message, wParam, lParam);
}

platform::LRESULT CWindow::Dispatch(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                    platform::LPARAM lParam)
{
    // A hook or handler may delete this object; after that nothing here is touched again.
    const std::shared_ptr<bool> alive = m_alive;
    platform::LRESULT result = 0;
    if (!OnMessage(hwnd, message, wParam, lParam, &result) || !*alive) {
        return result;
    }
    // Walk by key rather than by iterator: handlers may add and remove handlers (themselves
    // included) while the walk goes on.
    bool first = true;
    int lastKey = 0;
    for (;;) {
        auto it = first ? m_handlers.begin() : m_handlers.upper_bound(lastKey);
        if (it == m_handlers.end()) {
            break;
        }
        first = false;
        lastKey = it->first;
        const std::shared_ptr<Handler> handler = it->second;
        if (!(*handler)(hwnd, message, wParam, lParam, &result) || !*alive) {
            return result;
        }
    }
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace vordane
