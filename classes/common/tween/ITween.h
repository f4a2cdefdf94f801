#pragma once

#include <cstdint>

namespace vordane {

// A value animated over time. Its owner (the tween registry or a tween queue) drives it with the
// frame time; a tween never reads a clock of its own.
class ITween {
public:
    virtual ~ITween() = default;

    // Advances to the frame time now (milliseconds); true when the tween has finished and may
    // be deleted.
    virtual bool Update(uint32_t now) = 0;
    // Ends the tween where it is; its finish handler is not called.
    virtual void Stop() = 0;
    // Ends the tween at its final value and calls its finish handler.
    virtual void Finish() = 0;
};

}  // namespace vordane
