/*
 * Each pace measures the time since the last paced frame in 1/1024 ms units and compares it with
 * the period plus the carried remainder. From that it sleeps off whole milliseconds, carries a
 * sub-millisecond remainder, marks the frame late, or restarts after a stall.
 */
#include "app/fps.h"

namespace corvane {

namespace {
constexpr int64_t kUnitsPerMs = 1024;
constexpr int64_t kStall = 1000 * kUnitsPerMs;
} // namespace

CFps::CFps(Clock clock, Sleeper sleeper, int frames_per_second)
    : m_clock(std::move(clock)), m_sleep(std::move(sleeper)), m_fps(frames_per_second > 0 ? frames_per_second : 60),
      m_period(kStall / m_fps) {}

void CFps::restart(uint32_t now) {
    m_period = kStall / m_fps;
    m_carry = 0;
    m_skip_drawing = false;
    m_last = now;
}

void CFps::pace() {
    m_skip_drawing = false;
    if (m_no_waiting) {
        m_clock();
        m_last = 0;
        return;
    }
    uint32_t now = m_clock();
    if (m_last == 0) {
        m_last = now;
        return;
    }
    // The unsigned subtraction wraps, so a 32-bit clock that rolls over still yields the true gap.
    int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(now - m_last)) * kUnitsPerMs;
    if (elapsed >= kStall) {
        restart(now);
        return;
    }
    int64_t slack = m_period + m_carry - elapsed;
    if (slack < 0) {
        // m_last stays put, so the next pace measures from the same point against an extra
        // period's budget.
        m_carry += m_period;
        m_skip_drawing = true;
        return;
    }
    if (slack < kUnitsPerMs) {
        m_last = now;
        m_carry = slack;
        return;
    }
    m_sleep(static_cast<uint32_t>(slack / kUnitsPerMs));
    uint32_t after = m_clock();
    m_last = after;
    m_carry = slack - static_cast<int64_t>(static_cast<uint32_t>(after - now)) * kUnitsPerMs;
}

} // namespace corvane
