#pragma once

#include <cstdint>

namespace vordane {

class CTimer;

// Frame limiter: paces frames at a fixed rate on the millisecond clock. Times are kept in ticks of
// 1/1024 ms so that the fraction of a period (17066.67 ticks at 60 frames a second) is carried from
// frame to frame and the average rate is exact. A late frame skips its draw, never its update.
// While frames run without waiting, faster than a display shows them, at most one of them per
// period is drawn.
class CFps {
public:
    // 0 means 60 frames a second.
    explicit CFps(uint32_t frameRate);
    virtual ~CFps();

    // Recomputes the period (0 keeps the rate) and starts the timing afresh.
    void SetFps(uint32_t frameRate);
    // Reads the clock, keeps it as the frame time and returns it in ticks (modulo 2^32).
    uint32_t Now();
    // Waits for the next frame time; called once per frame.
    void Wait();
    // The millisecond time read by the last Wait: the frame's time.
    uint32_t GetTime() const;
    bool IsLate() const;
    // While set, Wait never sleeps and no frame is late (the engine is skipping).
    void SetNoWait(bool noWait);
    // Whether the frame that has just run is to be drawn now. Paced frames always are. While no
    // wait is set, the next frame follows at once and may be drawn in this one's place: a frame
    // is drawn only when a period has passed since the last drawn one. Once no wait is cleared,
    // the frame is drawn, so the screen never rests on a frame older than the last one.
    bool IsDrawDue() const;
    // The frame has been drawn: reads the clock for IsDrawDue.
    void SetDrawn();

private:
    void Restart();

    CTimer* m_timer;
    uint32_t m_frameRate;
    uint32_t m_period;
    uint32_t m_time;
    uint32_t m_last;
    int32_t m_carry;
    bool m_late;
    bool m_noWait;
    // Whether m_last holds a reference time. A separate flag, because a tick count of 0 comes
    // round every 2^22 ms and must not look like "not started".
    bool m_started;
    // Ticks of the clock when a frame was last drawn, valid once m_drawn is set.
    uint32_t m_lastDraw;
    bool m_drawn;
};

} // namespace vordane
