#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "classes/common/sound/ISound.h"

namespace vordane {

// Plays one sound source; hides the output from the sound manager. Polled once per frame on the
// main thread through Update.
class ISoundPlayer {
public:
    typedef std::function<void()> FinishHandler;

    // States of GetState.
    enum STATE : int32_t {
        STATE_STOPPED = 0,
        STATE_ONCE = 1,
        STATE_LOOP = 2,
    };

    virtual ~ISoundPlayer() = default;

    // Prepares the output for the source: the whole sound in one buffer (whole), or streamed
    // through a buffer of two halves refilled by Update. TRUE ON FAILURE.
    virtual bool Open(std::shared_ptr<ISound> sound, bool whole) = 0;
    // Releases the output and the source; volume, pan and finish handler stay.
    virtual void Close() = 0;
    // Refills a streamed buffer and notices the end of a sound played once, then calls the finish
    // handler.
    virtual void Update() = 0;
    // Starts from the beginning; does nothing (false) while playing. TRUE ON FAILURE.
    virtual bool Play(bool loop) = 0;
    // Stops at once without the finish handler; Play may start again.
    virtual void Stop() = 0;
    virtual int32_t GetState() = 0;
    // 0-1000.
    virtual int32_t GetVolume() = 0;
    // -1000 (left) to 1000 (right).
    virtual int32_t GetPan() = 0;
    virtual FinishHandler GetFinishHandler() = 0;
    virtual void SetVolume(int32_t volume) = 0;
    virtual void SetPan(int32_t pan) = 0;
    virtual void SetFinishHandler(FinishHandler handler) = 0;
    virtual void ClearFinishHandler() = 0;

protected:
    ISoundPlayer() = default;
};

} // namespace vordane
