#include "classes/native/app/CFps.h"

#include "classes/native/app/CTimer.h"

namespace vordane {

namespace {
constexpr uint32_t kDefaultFrameRate = 60;
constexpr uint32_t kTicksPerSecond = 1024000;  // 1/1024 ms
constexpr uint32_t kTicksPerMillisecond = 1024;
} // namespace

CFps::CFps(uint32_t frameRate)
    : m_timer(CTimer::GetInstance()),
      m_frameRate(kDefaultFrameRate),
      m_period(kTicksPerSecond / kDefaultFrameRate),
      m_time(0),
      m_last(0),
      m_carry(0),
      m_late(false),
      m_noWait(false),
      m_started(false),
      m_lastDraw(0),
      m_drawn(false)
{
    SetFps(frameRate);
}

CFps::~CFps() = default;

void CFps::SetFps(uint32_t frameRate)
{
    if (frameRate != 0) {
        m_frameRate = frameRate;
    }
    m_period = kTicksPerSecond / m_frameRate;
    Restart();
    m_noWait = false;
}

void CFps::Restart()
{
    m_last = 0;
    m_started = false;
    m_carry = 0;
    m_late = false;
}

uint32_t CFps::Now()
{
    m_time = m_timer->Now();
    return m_time << 10;
}

void CFps::Wait()
{
    if (m_noWait) {
        Now();
        m_last = 0;
        m_started = false;
        m_late = false;
        return;
    }
    if (!m_started) {
        m_last = Now();
        m_started = true;
        m_late = false;
        return;
    }
    const uint32_t t = Now();
    const uint32_t elapsed = t - m_last;
    if (elapsed >= kTicksPerSecond) {
        // A stall of a second or more (a dragged window, a long load): start afresh.
        SetFps(m_frameRate);
        m_last = t;
        m_started = true;
        return;
    }
    const int32_t remaining = static_cast<int32_t>(m_period + static_cast<uint32_t>(m_carry) - elapsed);
    if (remaining < 0) {
        // Behind: the deadline moves on by one period and this frame's draw is skipped.
        m_carry = static_cast<int32_t>(static_cast<uint32_t>(m_carry) + m_period);
        m_late = true;
        return;
    }
    if (remaining < static_cast<int32_t>(kTicksPerMillisecond)) {
        m_last = t;
        m_carry = remaining;
        m_late = false;
        return;
    }
    SleepMilliseconds(remaining >> 10);
    const uint32_t t2 = Now();
    m_last = t2;
    // Oversleeping is taken from the next frame.
    m_carry = static_cast<int32_t>(static_cast<uint32_t>(remaining) - (t2 - t));
    m_late = false;
}

uint32_t CFps::GetTime() const
{
    return m_time;
}

bool CFps::IsLate() const
{
    return m_late;
}

void CFps::SetNoWait(bool noWait)
{
    m_noWait = noWait;
}

bool CFps::IsDrawDue() const
{
    if (!m_noWait || !m_drawn)
        return true;
    // The clock now, not the frame's time: a long update counts towards the period.
    const uint32_t elapsed = (m_timer->Now() << 10) - m_lastDraw;
    return elapsed >= m_period;
}

void CFps::SetDrawn()
{
    m_lastDraw = m_timer->Now() << 10;
    m_drawn = true;
}

} // namespace vordane
