#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vordane {

namespace platform {
class AudioDevice;
} // namespace platform

namespace test {

// The process's sound device mixed by hand while this lives (or, with fails, a device that
// cannot be opened): nothing plays in real time, and a video's sound clock advances exactly by
// what Pull takes.
class ManualSound {
public:
    explicit ManualSound(uint32_t rate = 8000, bool fails = false);
    ~ManualSound();
    ManualSound(const ManualSound&) = delete;
    ManualSound& operator=(const ManualSound&) = delete;

    // The left side of ms milliseconds of the mix (silence without a device).
    std::vector<int16_t> Pull(uint32_t ms);
    uint32_t Rate() const { return m_rate; }

private:
    uint32_t m_rate;
    std::shared_ptr<platform::AudioDevice> m_device;
};

} // namespace test
} // namespace vordane
