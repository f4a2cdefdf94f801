/*
 * Wraps the platform clock. The one CTimer, made by the first GetInstance and deleted by
 * ReleaseInstance, holds the platform timer period from its constructor to its destructor.
 */
#include "classes/native/app/CTimer.h"

#include "platform/clock/Clock.h"

namespace vordane {

namespace {
CTimer* g_timer = nullptr;
}

CTimer::CTimer()
{
    platform::BeginTimerPeriod();
}

CTimer::~CTimer()
{
    platform::EndTimerPeriod();
}

CTimer* CTimer::GetInstance()
{
    if (g_timer == nullptr) {
        g_timer = new CTimer();
    }
    return g_timer;
}

void CTimer::ReleaseInstance()
{
    delete g_timer;
    // Reset so that a later GetInstance makes a new timer.
    g_timer = nullptr;
}

uint32_t CTimer::Now()
{
    return platform::NowMilliseconds();
}

void SleepMilliseconds(int milliseconds)
{
    // Zero or negative requests return at once without calling the platform sleep.
    if (milliseconds > 0) {
        platform::SleepFor(static_cast<uint32_t>(milliseconds));
    }
}

void GetLocalDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    const platform::LocalDateTime now = platform::GetLocalDateTime();
    year = now.year;
    month = now.month;
    day = now.day;
    hour = now.hour;
    minute = now.minute;
    second = now.second;
}

} // namespace vordane
