#include "classes/native/sound/CSoundPlayer.h"

#include <cmath>
#include <cstring>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"

namespace vordane {

using namespace platform;

// Every player shares the process's one output device, so the window is not needed to play.
CSoundPlayer::CSoundPlayer(HWND /*window*/)
    : m_halfSize(0),
      m_state(STATE_STOPPED),
      m_volume(1000),
      m_pan(0),
      m_whole(false),
      m_nextHalf(false),
      m_endCountdown(0)
{
}

CSoundPlayer::~CSoundPlayer() { Close(); }

int32_t CSoundPlayer::ToBufferVolume(int32_t volume)
{
    if (volume >= 1000)
        return AUDIO_VOLUME_MAX;
    if (volume <= 0)
        return AUDIO_VOLUME_MIN;
    return int32_t(std::floor(2000.0 * std::log10(volume / 1000.0) + 0.5));
}

int32_t CSoundPlayer::ToBufferPan(int32_t pan)
{
    if (pan >= 1000)
        return AUDIO_PAN_RIGHT;
    if (pan <= -1000)
        return AUDIO_PAN_LEFT;
    if (pan < 0)
        return int32_t(std::floor(2000.0 * std::log10((pan + 1000) / 1000.0) + 0.5));
    if (pan == 0)
        return AUDIO_PAN_CENTER;
    return int32_t(std::floor(-2000.0 * std::log10((1000 - pan) / 1000.0) + 0.5));
}

uint8_t CSoundPlayer::Silence() const { return m_format.bitsPerSample == 8 ? 0x80 : 0x00; }

bool CSoundPlayer::Open(std::shared_ptr<ISound> sound, bool whole)
{
    return OpenWithBufferTime(std::move(sound), whole, 1000);
}

bool CSoundPlayer::OpenWithBufferTime(std::shared_ptr<ISound> sound, bool whole, uint32_t milliseconds)
{
    Close();
    if (!sound || AudioFailed(OpenAudioDevice(m_device))) {
        Close();
        return true;
    }
    // This platform has no cooperative levels and no primary buffer: the device mixes every
    // buffer, each in its own format, into its own output format.
    m_format.samplesPerSec = sound->GetSamplesPerSec();
    m_format.bitsPerSample = sound->GetBitsPerSample();
    m_format.channels = sound->GetChannels();
    const uint64_t bytesPerSec = uint64_t(m_format.BlockAlign()) * m_format.samplesPerSec;
    const uint64_t half = bytesPerSec * milliseconds / 1000;
    const uint64_t size = whole ? uint64_t(sound->GetDataSize()) + sound->GetContinuationSize() : 2 * half;
    // The buffer, and the copy of the part each fill locks (all of a whole sound, a half of a
    // stream), are charged to the memory budget in force before either is made.
    const uint64_t held = size + (whole ? size : half);
    if (size > AUDIO_MAX_BUFFER_BYTES || CMemoryBudget::ChargeInForce(held, m_charge) ||
        AudioFailed(m_device->CreateBuffer(m_format, uint32_t(size), m_buffer))) {
        Close();
        return true;
    }
    m_halfSize = uint32_t(half);
    m_sound = std::move(sound);
    m_whole = whole;
    return false;
}

void CSoundPlayer::Close()
{
    m_buffer.reset();
    m_charge.reset();
    m_device.reset();
    m_sound.reset();
    m_halfSize = 0;
    m_state = STATE_STOPPED;
    m_whole = false;
    m_nextHalf = false;
    m_endCountdown = 0;
    m_format = AudioFormat();
}

bool CSoundPlayer::Play(bool loop)
{
    if (!m_buffer)
        return true;
    if (m_state != STATE_STOPPED)
        return false;

    const uint32_t fillSize = m_whole ? m_buffer->GetSize() : m_halfSize;
    void* region = nullptr;
    if (fillSize == 0 || AudioFailed(m_buffer->Lock(0, fillSize, &region))) {
        Close();
        return true;
    }
    uint8_t* out = static_cast<uint8_t*>(region);
    // A countdown left by an earlier run that was stopped must not cut this one short.
    m_endCountdown = 0;
    uint32_t offset = 0;
    for (;;) {
        m_sound->Rewind();
        const int32_t read = m_sound->Read(out + offset, fillSize - offset);
        // An empty or broken source fails to play.
        if (read < 1) {
            Close();
            return true;
        }
        offset += uint32_t(read);
        if (offset >= fillSize)
            break;
        if (!loop) {
            std::memset(out + offset, Silence(), fillSize - offset);
            m_endCountdown = 2;
            break;
        }
        // Shorter than the buffer: repeated to fill it.
    }
    if (AudioFailed(m_buffer->Unlock(region)) ||
        AudioFailed(m_buffer->Play(m_whole && !loop ? 0 : AUDIOPLAY_LOOPING))) {
        Close();
        return true;
    }
    m_state = loop ? STATE_LOOP : STATE_ONCE;
    m_nextHalf = true;
    return false;
}

void CSoundPlayer::Stop()
{
    if (!m_buffer || m_state == STATE_STOPPED)
        return;
    m_state = STATE_STOPPED;
    if (AudioFailed(m_buffer->Stop()) || AudioFailed(m_buffer->SetCurrentPosition(0)))
        Close();
}

void CSoundPlayer::Finish()
{
    Stop();
    // A copy: the handler may replace or clear itself.
    const FinishHandler handler = m_finishHandler;
    if (handler)
        handler();
}

void CSoundPlayer::Update()
{
    if (m_state == STATE_STOPPED || !m_buffer)
        return;

    if (m_whole) {
        if (m_state != STATE_ONCE)
            return;
        uint32_t status = 0;
        if (AudioFailed(m_buffer->GetStatus(&status))) {
            Close();
            return;
        }
        if (!(status & AUDIOSTATUS_PLAYING))
            Finish();
        return;
    }

    uint32_t cursor = 0;
    if (AudioFailed(m_buffer->GetCurrentPosition(&cursor))) {
        Close();
        return;
    }
    if (!(m_nextHalf ? cursor < m_halfSize : cursor > m_halfSize))
        return;
    void* region = nullptr;
    if (AudioFailed(m_buffer->Lock(m_nextHalf ? m_halfSize : 0, m_halfSize, &region))) {
        Close();
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(region);
    // A source that can no longer read (-1) has ended, looping or not: what it delivered plays
    // out over silence and the sound then finishes like one that reached its end.
    const int32_t read = m_sound->Read(out, m_halfSize);
    bool broken = read < 0;
    uint32_t filled = broken ? 0 : uint32_t(read);
    if (!broken && filled < m_halfSize && m_state == STATE_LOOP) {
        // An intro-and-loop source rewinds to its "_b" file.
        while (filled < m_halfSize) {
            m_sound->Rewind();
            const int32_t again = m_sound->Read(out + filled, m_halfSize - filled);
            broken = again < 0;
            if (again < 1)
                break;
            filled += uint32_t(again);
        }
    }
    if (filled < m_halfSize)
        std::memset(out + filled, Silence(), m_halfSize - filled);
    bool finished = false;
    if (broken || (m_state == STATE_ONCE && filled < m_halfSize)) {
        // The stop comes two refills after the one that met the end: when the last data has played.
        if (m_endCountdown == 0)
            m_endCountdown = 2;
        else
            finished = --m_endCountdown == 0;
    }
    if (AudioFailed(m_buffer->Unlock(region))) {
        Close();
        return;
    }
    m_nextHalf = !m_nextHalf;
    if (finished)
        Finish();
}

void CSoundPlayer::SetVolume(int32_t volume)
{
    m_volume = volume;
    if (m_buffer)
        m_buffer->SetVolume(ToBufferVolume(volume));
}

void CSoundPlayer::SetPan(int32_t pan)
{
    m_pan = pan;
    if (m_buffer)
        m_buffer->SetPan(ToBufferPan(pan));
}

} // namespace vordane
