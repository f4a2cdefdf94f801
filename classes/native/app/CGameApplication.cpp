/*
 * Drives the frame loop. Each pass of the loop either handles one window message or runs one
 * frame, so a queue of messages is emptied before the next frame waits, updates and draws.
 */
#include "classes/native/app/CGameApplication.h"

#include "platform/window/Window.h"

namespace vordane {

CGameApplication::CGameApplication(uint32_t frameRate) : m_fps(std::make_shared<CFps>(frameRate))
{
}

CGameApplication::~CGameApplication() = default;

int CGameApplication::Run()
{
    for (;;) {
        platform::MSG message{};
        if (platform::PeekMessage(message, platform::PM_NOREMOVE)) {
            // GetMessage only takes what PeekMessage has seen, so it never blocks while frames are due.
            if (!platform::GetMessage(message)) {
                return 0;
            }
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
            continue;
        }
        m_fps->Wait();
        OnFrame();
        // A late frame gets neither OnDraw nor OnDrawDeferred and goes straight back to the
        // message check.
        if (m_fps->IsLate()) {
            continue;
        }
        if (m_fps->IsDrawDue()) {
            OnDraw();
            m_fps->SetDrawn();
        } else {
            OnDrawDeferred();
        }
    }
}

void CGameApplication::OnDrawDeferred() {}

const std::shared_ptr<CFps>& CGameApplication::GetFps() const
{
    return m_fps;
}

} // namespace vordane
