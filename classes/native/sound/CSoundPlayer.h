#pragma once

#include <cstdint>
#include <memory>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/sound/ISoundPlayer.h"
#include "platform/audio/AudioTypes.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

namespace platform {
class AudioBuffer;
class AudioDevice;
} // namespace platform

// Plays one source through an output buffer of the process's sound device. Whole mode holds the
// complete sound (an intro-and-loop pair included) in the buffer; streamed mode loops over a
// buffer of two halves and refills the half just played from the source on Update, so Update
// must run at least twice per half (every frame does).
class CSoundPlayer : public ISoundPlayer {
public:
    explicit CSoundPlayer(platform::HWND window);
    ~CSoundPlayer() override;

    // Streamed halves of one second each.
    bool Open(std::shared_ptr<ISound> sound, bool whole) override;
    void Close() override;
    void Update() override;
    bool Play(bool loop) override;
    void Stop() override;
    int32_t GetState() override { return m_state; }
    int32_t GetVolume() override { return m_volume; }
    int32_t GetPan() override { return m_pan; }
    FinishHandler GetFinishHandler() override { return m_finishHandler; }
    void SetVolume(int32_t volume) override;
    void SetPan(int32_t pan) override;
    void SetFinishHandler(FinishHandler handler) override { m_finishHandler = std::move(handler); }
    void ClearFinishHandler() override { m_finishHandler = nullptr; }

    // Open with halves of milliseconds each. TRUE ON FAILURE.
    virtual bool OpenWithBufferTime(std::shared_ptr<ISound> sound, bool whole, uint32_t milliseconds);

    // The output's hundredths of a decibel for a volume of 0-1000 and a pan of -1000..1000.
    static int32_t ToBufferVolume(int32_t volume);
    static int32_t ToBufferPan(int32_t pan);

private:
    // Ends a sound played once: stopped, then the finish handler.
    void Finish();
    uint8_t Silence() const;

    std::shared_ptr<platform::AudioDevice> m_device;
    std::shared_ptr<platform::AudioBuffer> m_buffer;
    platform::AudioFormat m_format;
    uint32_t m_halfSize;
    int32_t m_state;
    int32_t m_volume;
    int32_t m_pan;
    FinishHandler m_finishHandler;
    std::shared_ptr<ISound> m_sound;
    bool m_whole;
    // false: the first half is the next to refill; true: the second.
    bool m_nextHalf;
    // Refills left before a streamed sound played once stops; 0 while its end is not reached.
    int32_t m_endCountdown;
    // What the buffer holds, charged to the memory budget in force when it was made.
    CMemoryBudget::Charge m_charge;
};

} // namespace vordane
