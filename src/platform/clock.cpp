/*
 * Gives the engine's millisecond time, either from the monotonic clock or from a process-wide
 * fixed value that only use_fixed_clock and advance_fixed_clock change, skipping 0 in both cases.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace corvane {

namespace {
bool g_fixed = false;
uint32_t g_fixed_now = 0;
} // namespace

uint32_t timer_now() {
    if (g_fixed) return g_fixed_now;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    uint32_t v = static_cast<uint32_t>(ms);
    return v == 0 ? 1 : v;
}

void use_fixed_clock(uint32_t base) {
    g_fixed = true;
    g_fixed_now = base == 0 ? 1 : base;
}

bool fixed_clock_active() { return g_fixed; }

void advance_fixed_clock(uint32_t ms) {
    g_fixed_now += ms;
    if (g_fixed_now == 0) g_fixed_now = 1;
}

void sleep_ms(uint32_t ms) {
    if (g_fixed) return;
    sleep_ms_with(ms, clock_nanosleep);
}

void sleep_ms_with(uint32_t ms, NanosleepFn sleeper) {
    if (ms == 0) return;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // ts serves as both request and remainder, so after EINTR the sleep resumes for the time left;
    // 2500 ms starts as 2 s and 500000000 ns.
    while (sleeper(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

} // namespace corvane
