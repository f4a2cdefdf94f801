#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/sound/ISound.h"
#include "classes/common/sound/ISoundPlayer.h"
#include "classes/common/sound/ISoundPlayerFactory.h"
#include "platform/audio/AudioDevice.h"

namespace vordane::soundtest {

// A fresh directory that relative file names resolve against, removed with its contents.
class GameDir {
public:
    GameDir();
    ~GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    // name uses "\" like a script; the file is written under the directory.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The process's sound device driven by hand at the given rate while this lives: nothing plays in
// real time, Pull mixes frames as the device's thread would.
class ManualMixer {
public:
    explicit ManualMixer(uint32_t rate);
    ~ManualMixer();
    ManualMixer(const ManualMixer&) = delete;
    ManualMixer& operator=(const ManualMixer&) = delete;

    // frames stereo frames of the mix, interleaved.
    std::vector<int16_t> Pull(uint32_t frames);
    // The left side only.
    std::vector<int16_t> PullLeft(uint32_t frames);

private:
    std::shared_ptr<platform::AudioDevice> m_device;
};

// 16-bit mono PCM of the samples.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples);
// Everything the source delivers, read in pieces of the given size; each read must stay within it.
std::vector<uint8_t> ReadAll(ISound& sound, uint32_t piece);
// A 16-bit mono signal of frames samples in which no two neighbours are equal, starting at start.
std::vector<int16_t> Signal(uint32_t frames, int16_t start);

// A source over bytes in memory, 16-bit mono at the given rate. After failAfterReads reads
// (counting from Open) every Read answers -1, as a source that has closed.
class FakeSound : public ISound {
public:
    FakeSound(std::vector<uint8_t> data, uint32_t rate);

    bool Open(std::shared_ptr<CFile>) override { return false; }
    int32_t Read(void* buffer, uint32_t bytes) override;
    void Rewind() override;
    uint32_t GetSamplesPerSec() override { return m_rate; }
    uint16_t GetBitsPerSample() override { return 16; }
    uint16_t GetChannels() override { return 1; }
    uint32_t GetDataSize() override { return uint32_t(m_data.size()); }
    uint32_t GetContinuationSize() override { return 0; }

    int32_t failAfterReads = -1;
    // Rewind does nothing, so a looping player finds nothing more to read.
    bool rewindBroken = false;
    int32_t reads = 0;

private:
    std::vector<uint8_t> m_data;
    uint32_t m_rate;
    size_t m_position = 0;
};

// A player that only records what it is told; tests end its sound with End.
class FakePlayer : public ISoundPlayer {
public:
    bool Open(std::shared_ptr<ISound>, bool whole) override
    {
        this->whole = whole;
        return failOpen;
    }
    void Close() override { state = STATE_STOPPED; }
    void Update() override;
    bool Play(bool loop) override;
    void Stop() override { state = STATE_STOPPED; }
    int32_t GetState() override { return state; }
    int32_t GetVolume() override { return volume; }
    int32_t GetPan() override { return pan; }
    FinishHandler GetFinishHandler() override { return handler; }
    void SetVolume(int32_t v) override { volume = v; }
    void SetPan(int32_t p) override { pan = p; }
    void SetFinishHandler(FinishHandler h) override { handler = std::move(h); }
    void ClearFinishHandler() override { handler = nullptr; }

    // The sound played once reaches its end at the next Update.
    void End() { ending = true; }

    bool failOpen = false;
    bool failPlay = false;
    bool whole = false;
    bool ending = false;
    int32_t state = STATE_STOPPED;
    int32_t volume = 1000;
    int32_t pan = 0;
    int32_t updates = 0;
    FinishHandler handler;
};

// Hands out FakePlayer objects and keeps a weak reference to each.
class FakePlayerFactory : public ISoundPlayerFactory {
public:
    std::shared_ptr<ISoundPlayer> Create() override;
    // The player made n-th (from 0); null once the manager has released it.
    std::shared_ptr<FakePlayer> Player(size_t n) const;

    bool failOpen = false;
    std::vector<std::weak_ptr<FakePlayer>> made;
};

} // namespace vordane::soundtest
