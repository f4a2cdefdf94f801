/*
 * Serves the process's millisecond tick, sleeps and wall time, either from the system clocks or
 * from a VirtualClock installed for tests. Each VirtualClock links itself into a chain through
 * g_installed and previous_, and every reader loads g_installed once per call, so the newest live
 * clock answers. Wall time stays real until a clock sets one.
 */
#include "platform/clock/Clock.h"

#include <cerrno>
#include <ctime>
#include <time.h>

namespace vordane::platform {
namespace {

// Boot-relative time is small on a freshly started machine; the offset keeps the clock far from
// 0 there, so callers' "now - earlier" guards against a zero start are not fooled.
constexpr uint64_t kRealClockOffset = uint64_t{1} << 30;

// Head of the chain of virtual clocks; null means the real clock serves.
std::atomic<VirtualClock*> g_installed{nullptr};

uint32_t RealMilliseconds(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec now{};
    clock_gettime(clock, &now);
    // Whole milliseconds before the offset; the cast to 32 bits then wraps the sum modulo 2^32.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    const auto value = static_cast<uint32_t>(ms + kRealClockOffset);
    return value == 0 ? 1 : value;  // once per wrap, one millisecond late rather than 0
}

}  // namespace

uint32_t NowMilliseconds()
{
    const VirtualClock* clock = g_installed.load();
    return clock ? clock->Now() : RealMilliseconds();
}

uint32_t NowMillisecondsCoarse()
{
    const VirtualClock* clock = g_installed.load();
    return clock ? clock->Now() : RealMilliseconds(CLOCK_MONOTONIC_COARSE);
}

void SleepFor(uint32_t ms)
{
    if (VirtualClock* clock = g_installed.load()) {
        clock->Advance(ms);
        if (!clock->DoSleepsWaitRealTime()) {
            return;
        }
    }
    timespec remaining{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // clock_nanosleep returns the error instead of setting errno, and writes what is left into
    // remaining, so an interrupted sleep resumes for the rest only.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

void BeginTimerPeriod() {}
void EndTimerPeriod() {}

int64_t SecondsSinceEpoch()
{
    const VirtualClock* clock = g_installed.load();
    int64_t seconds = 0;
    // TryGetWallTime returns false once it has filled seconds, so a set wall time wins; otherwise
    // the real clock is read.
    if (clock && !clock->TryGetWallTime(seconds)) return seconds;
    return static_cast<int64_t>(std::time(nullptr));
}

LocalDateTime GetLocalDateTime()
{
    const std::time_t now = static_cast<std::time_t>(SecondsSinceEpoch());
    std::tm local{};
    // A time localtime_r cannot break down reads as the start of 1970.
    if (localtime_r(&now, &local) == nullptr) return {1970, 1, 1, 0, 0, 0};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

VirtualClock::VirtualClock(uint32_t start) : now_(start), previous_(g_installed.load())
{
    // With A then B constructed, B serves; destroying B puts A back.
    g_installed.store(this);
}

VirtualClock::~VirtualClock()
{
    if (g_installed.load() == this) {
        g_installed.store(previous_);
        return;
    }
    // Destroyed out of order: unlink it so that no later clock restores it.
    for (VirtualClock* clock = g_installed.load(); clock; clock = clock->previous_) {
        if (clock->previous_ == this) {
            clock->previous_ = previous_;
            break;
        }
    }
}

void VirtualClock::Set(uint32_t ms) { now_.store(ms); }

void VirtualClock::Advance(uint32_t ms) { now_.fetch_add(ms); }  // unsigned: wraps modulo 2^32

uint32_t VirtualClock::Now() const { return now_.load(); }

void VirtualClock::SetSleepsWaitRealTime(bool wait)
{
    sleepsWait_.store(wait);
}

bool VirtualClock::DoSleepsWaitRealTime() const
{
    return sleepsWait_.load();
}

void VirtualClock::SetWallTime(int64_t secondsSinceEpoch)
{
    wallTime_.store(secondsSinceEpoch);
    hasWallTime_.store(true);
}

bool VirtualClock::TryGetWallTime(int64_t& secondsSinceEpoch) const
{
    if (!hasWallTime_.load()) return true;
    secondsSinceEpoch = wallTime_.load();
    return false;
}

}  // namespace vordane::platform
