// The sleep's handling of clock_nanosleep's results, through a scripted stand-in (no
// real time passes).
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"

namespace corvane {
namespace {

// What each call returns in turn, and the requests it saw (in milliseconds).
std::vector<int> g_results;
std::vector<long> g_requests;

int scripted_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
    EXPECT_EQ(clock, CLOCK_MONOTONIC);
    EXPECT_EQ(flags, 0);
    const long ms = long(request->tv_sec) * 1000 + request->tv_nsec / 1000000;
    g_requests.push_back(ms);
    const int result = g_results.at(g_requests.size() - 1);
    // Each interruption comes 400 ms into the sleep.
    if (result == EINTR) *remain = timespec{(ms - 400) / 1000, (ms - 400) % 1000 * 1000000L};
    return result;
}

TEST(Sleep, InterruptionsSleepOnAndOtherErrorsEnd) {
    struct Case {
        std::vector<int> results;
        std::vector<long> requests;
    };
    const Case cases[] = {
        {{0}, {1500}},
        {{EINTR, EINTR, 0}, {1500, 1100, 700}},  // resumes with the time left
        {{EINVAL}, {1500}},                      // used to loop for ever
        {{EINTR, EFAULT}, {1500, 1100}},
        {{ENOTSUP}, {1500}},
    };
    for (const Case& c : cases) {
        g_results = c.results;
        g_requests.clear();
        sleep_ms_with(1500, scripted_nanosleep);
        EXPECT_EQ(g_requests, c.requests);
    }
    g_requests.clear();
    sleep_ms_with(0, scripted_nanosleep);  // nothing to wait for
    EXPECT_TRUE(g_requests.empty());
}

} // namespace
} // namespace corvane
