#pragma once
// The engine's millisecond clock: CLOCK_MONOTONIC as a 32-bit value that is never 0
// (0 means "none" in several places), or a fixed clock for tests and automation that
// starts at a non-zero base and moves only when the frame loop advances it.
#include <cstdint>
#include <ctime>

namespace corvane {

uint32_t timer_now();

// Switches every reader of timer_now() to the fixed clock.
void use_fixed_clock(uint32_t base);
bool fixed_clock_active();
void advance_fixed_clock(uint32_t ms);

// Sleeps the calling thread (never under the fixed clock).
void sleep_ms(uint32_t ms);

// The sleep itself, through `sleeper` (clock_nanosleep, or a stand-in with its signature
// and results): a signal's interruption sleeps on for the time left; any other error
// ends the sleep.
using NanosleepFn = int (*)(clockid_t clock, int flags, const timespec* request, timespec* remain);
void sleep_ms_with(uint32_t ms, NanosleepFn sleeper);

} // namespace corvane
