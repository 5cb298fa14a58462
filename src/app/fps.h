#pragma once
// Frame pacing in fixed point (1/1024 ms): sleeps only for the slack of the period,
// carries the remainder to the next frame, marks late frames to skip drawing (never
// updating), and restarts after a stall of a second or more instead of catching up.
#include <cstdint>
#include <functional>

namespace corvane {

class CFps {
public:
    using Clock = std::function<uint32_t()>;
    using Sleeper = std::function<void(uint32_t ms)>;

    CFps(Clock clock, Sleeper sleeper, int frames_per_second = 60);

    // One frame's pacing: waits for the slack, or marks the frame late.
    void pace();
    bool skip_drawing() const { return m_skip_drawing; }
    // The loop slept on its events: the next pace starts afresh (no sleep, no late frame).
    void forget() { m_last = 0; m_carry = 0; }
    // While the engine skips, frames are not paced at all.
    void set_no_waiting(bool on) { m_no_waiting = on; }
    bool no_waiting() const { return m_no_waiting; }
    int64_t carry() const { return m_carry; }
    int64_t period() const { return m_period; }
    uint32_t last() const { return m_last; }

private:
    void restart(uint32_t now);

    Clock m_clock;
    Sleeper m_sleep;
    int m_fps;
    int64_t m_period;
    uint32_t m_last = 0; // 0 = no frame paced yet
    int64_t m_carry = 0;
    bool m_skip_drawing = false;
    bool m_no_waiting = false;
};

} // namespace corvane
