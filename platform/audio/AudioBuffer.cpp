/*
 * Implements a PCM buffer's calls on the main thread. Each call that touches what the mix reads
 * (the sample bytes or the MixVoice) takes the device's AudioLock. Volume and pan are also kept as
 * plain numbers that only these calls read. Writing goes through Lock, which copies a region out
 * into m_locked, and Unlock, which copies it back under the lock; the two must alternate. The
 * cursor lives in the voice as a 32.32 frame count and is turned to and from byte offsets through
 * the format's BlockAlign.
 */
#include "platform/audio/AudioBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/audio/AudioDevice.h"

namespace vordane::platform {

AudioBuffer::AudioBuffer(std::shared_ptr<AudioDevice> device, const AudioFormat& format)
    : m_device(std::move(device)),
      m_format(format),
      m_volume(AUDIO_VOLUME_MAX),
      m_pan(AUDIO_PAN_CENTER),
      m_lockedOffset(0),
      m_isLocked(false)
{
    // The mixer reads its format from the voice. data and frames stay empty until CreateBuffer
    // fills the bytes, and the destructor uses that null data to tell a buffer that was never
    // attached.
    m_voice.format = format;
}

AudioBuffer::~AudioBuffer()
{
    // Only a buffer that was handed out is in the device's list.
    if (m_voice.data)
        m_device->Detach(this);
}

AudioResult AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** region)
{
    if (!region)
        return AUDIOERR_INVALIDPARAM;
    *region = nullptr;
    if (m_isLocked)
        return AUDIOERR_INVALIDCALL;
    // Written so no sum can overflow: with 100 bytes, offset 96 and bytes 8 fail because 8 > 100 -
    // 96.
    if (bytes == 0 || offset > m_data.size() || bytes > m_data.size() - offset)
        return AUDIOERR_INVALIDPARAM;
    try {
        m_locked.resize(bytes);
    } catch (const std::bad_alloc&) {
        return AUDIOERR_OUTOFMEMORY;
    }
    {
        AudioLock lock(*m_device);
        // The copy is taken under the lock, so the region starts from exactly what the mix reads
        // at this moment.
        std::memcpy(m_locked.data(), m_data.data() + offset, bytes);
    }
    m_lockedOffset = offset;
    m_isLocked = true;
    *region = m_locked.data();
    return AUDIO_OK;
}

AudioResult AudioBuffer::Unlock(void* region)
{
    if (!m_isLocked || region != m_locked.data())
        return AUDIOERR_INVALIDCALL;
    {
        AudioLock lock(*m_device);
        // Writes the whole region back at the offset Lock recorded; its size was checked against
        // the buffer at Lock.
        std::memcpy(m_data.data() + m_lockedOffset, m_locked.data(), m_locked.size());
    }
    m_isLocked = false;
    return AUDIO_OK;
}

AudioResult AudioBuffer::Play(uint32_t flags)
{
    AudioLock lock(*m_device);
    m_voice.looping = (flags & AUDIOPLAY_LOOPING) != 0;
    m_voice.playing = true;
    return AUDIO_OK;
}

AudioResult AudioBuffer::Stop()
{
    AudioLock lock(*m_device);
    m_voice.playing = false;
    return AUDIO_OK;
}

AudioResult AudioBuffer::SetCurrentPosition(uint32_t position)
{
    if (position >= m_data.size())
        return AUDIOERR_INVALIDPARAM;
    AudioLock lock(*m_device);
    // Rounds down to a whole frame: with 16-bit stereo (BlockAlign 4), byte 10 becomes frame 2
    // with fraction 0. A trailing partial frame is not counted, so in a 10-byte buffer byte 9
    // gives frame 2 of 2 and falls back to 0.
    m_voice.position = uint64_t(position / m_format.BlockAlign()) << 32;
    if (m_voice.position >= (uint64_t(m_voice.frames) << 32))
        m_voice.position = 0;
    return AUDIO_OK;
}

AudioResult AudioBuffer::GetCurrentPosition(uint32_t* position) const
{
    if (!position)
        return AUDIOERR_INVALIDPARAM;
    // Drops the fractional part of the cursor, so the result is always a multiple of BlockAlign.
    AudioLock lock(*m_device);
    *position = uint32_t(m_voice.position >> 32) * m_format.BlockAlign();
    return AUDIO_OK;
}

AudioResult AudioBuffer::GetStatus(uint32_t* status) const
{
    if (!status)
        return AUDIOERR_INVALIDPARAM;
    AudioLock lock(*m_device);
    *status = 0;
    if (m_voice.playing)
        *status = AUDIOSTATUS_PLAYING | (m_voice.looping ? AUDIOSTATUS_LOOPING : 0);
    return AUDIO_OK;
}

AudioResult AudioBuffer::SetVolume(int32_t volume)
{
    if (volume < AUDIO_VOLUME_MIN || volume > AUDIO_VOLUME_MAX)
        return AUDIOERR_INVALIDPARAM;
    int32_t left, right;
    // The gains are computed before the lock is taken, so the mix waits only for the three stores.
    ComputeGains(volume, m_pan, left, right);
    AudioLock lock(*m_device);
    m_volume = volume;
    m_voice.gainLeft = left;
    m_voice.gainRight = right;
    return AUDIO_OK;
}

AudioResult AudioBuffer::GetVolume(int32_t* volume) const
{
    if (!volume)
        return AUDIOERR_INVALIDPARAM;
    *volume = m_volume;
    return AUDIO_OK;
}

AudioResult AudioBuffer::SetPan(int32_t pan)
{
    if (pan < AUDIO_PAN_LEFT || pan > AUDIO_PAN_RIGHT)
        return AUDIOERR_INVALIDPARAM;
    int32_t left, right;
    ComputeGains(m_volume, pan, left, right);
    AudioLock lock(*m_device);
    m_pan = pan;
    m_voice.gainLeft = left;
    m_voice.gainRight = right;
    return AUDIO_OK;
}

AudioResult AudioBuffer::GetPan(int32_t* pan) const
{
    if (!pan)
        return AUDIOERR_INVALIDPARAM;
    *pan = m_pan;
    return AUDIO_OK;
}

} // namespace vordane::platform
