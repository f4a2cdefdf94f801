#pragma once

#include <cstdint>
#include <memory>

#include "classes/native/app/CFps.h"

namespace vordane {

// The application: owns the frame limiter and runs the message loop. Every pending window message
// is handled before a frame runs; a frame is OnFrame, then OnDraw unless the frame was late. While
// frames run faster than the display shows them, a frame whose draw the limiter does not ask for
// gets OnDrawDeferred instead: a later frame's draw shows it.
class CGameApplication {
public:
    explicit CGameApplication(uint32_t frameRate);
    virtual ~CGameApplication();

    // Runs until the quit message arrives; returns 0 then.
    virtual int Run();
    virtual void OnFrame() = 0;
    virtual void OnDraw() = 0;
    virtual void OnDrawDeferred();

    const std::shared_ptr<CFps>& GetFps() const;

protected:
    std::shared_ptr<CFps> m_fps;
};

} // namespace vordane
