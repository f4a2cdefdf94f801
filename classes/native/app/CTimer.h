#pragma once

#include <cstdint>

namespace vordane {

// The millisecond clock of the whole program. The singleton stands for the raised timer
// resolution: it is raised by the first GetInstance and restored by ReleaseInstance.
class CTimer {
public:
    static CTimer* GetInstance();
    static void ReleaseInstance();

    // Milliseconds of the system clock, wrapping modulo 2^32 (about 49.7 days).
    static uint32_t Now();

    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

private:
    CTimer();
    ~CTimer();
};

// Suspends the thread; nothing for 0 or less. Under the tests' virtual clock it advances that clock.
void SleepMilliseconds(int milliseconds);

// Local date and time: month 1-12, day 1-31, hour 0-23.
void GetLocalDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second);

} // namespace vordane
