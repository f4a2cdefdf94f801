#pragma once

#include <atomic>
#include <cstdint>

namespace vordane::platform {

// Milliseconds of a monotonic clock, wrapping modulo 2^32 like the Windows tick count. Never 0,
// so callers may keep 0 as "not started"; compare times by unsigned difference.
uint32_t NowMilliseconds();
// The same clock read cheaply, for adding up many short spans: it moves in the kernel's ticks (a
// few milliseconds), so a single span may read a tick long or nothing, and their sum is true.
uint32_t NowMillisecondsCoarse();

// Blocks for ms milliseconds; with a virtual clock installed it advances that clock instead and
// returns at once, unless that clock's sleeps wait real time too (SetSleepsWaitRealTime).
void SleepFor(uint32_t ms);

// The 1 ms timer resolution of the original platform; sleeps are precise here already.
void BeginTimerPeriod();
void EndTimerPeriod();

struct LocalDateTime {
    int year, month, day, hour, minute, second;  // month 1-12, day 1-31, hour 0-23
};
LocalDateTime GetLocalDateTime();

// The wall clock: seconds since 1970-01-01 00:00:00 UTC.
int64_t SecondsSinceEpoch();

// A settable clock for deterministic tests. Constructing one installs it as the process clock
// (NowMilliseconds and SleepFor use it); destroying it puts back the clock that was there before,
// the real one unless clocks are nested. Its time may be 0 and wraps modulo 2^32.
class VirtualClock {
public:
    explicit VirtualClock(uint32_t start = 1000);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void Set(uint32_t ms);
    void Advance(uint32_t ms);
    uint32_t Now() const;

    // While set, SleepFor also waits its time out on the real clock, and still moves this clock
    // on by it. For code that sleeps while a peer on a thread of its own works (a blocking
    // exchange with a test's server): the peer gets the real time the sleeps stand for, so that a
    // time-out counted in sleeps cannot pass before it answers, however busy the machine. A clock
    // installed over this one sleeps as it was made to.
    void SetSleepsWaitRealTime(bool wait);
    bool DoSleepsWaitRealTime() const;

    // Until set, the wall clock stays the real one; once set, SecondsSinceEpoch and
    // GetLocalDateTime (in the time zone in force) read this moment, which never moves by itself.
    void SetWallTime(int64_t secondsSinceEpoch);
    // True (and the argument untouched) while no wall time was set.
    bool TryGetWallTime(int64_t& secondsSinceEpoch) const;

private:
    std::atomic<uint32_t> now_;  // atomic so that another thread may read it
    std::atomic<bool> hasWallTime_{false};
    std::atomic<int64_t> wallTime_{0};
    std::atomic<bool> sleepsWait_{false};
    VirtualClock* previous_;
};

}  // namespace vordane::platform
