// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/clock.h"

#include <ctime>
#include <gtest/gtest.h>

namespace kestrel::testing {
namespace {

int64_t SecondsOfDay(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// However often it is asked within a second, the system clock gives the
// local time of the system's own: never a second early or late.
TEST(SystemClock, AgreesWithTheSystemsLocalTime) {
    SystemClock clock;
    for (int i = 0; i < 200000; ++i) {
        timespec before{}, after{};
        clock_gettime(CLOCK_REALTIME, &before);
        const LocalTime now = clock.Now();
        clock_gettime(CLOCK_REALTIME, &after);
        const int64_t seconds = now.hour * 3600 + now.minute * 60 + now.second;
        if (seconds != SecondsOfDay(before.tv_sec) && seconds != SecondsOfDay(after.tv_sec)) {
            FAIL() << "pass " << i << ": " << seconds << " between " << SecondsOfDay(before.tv_sec) << " and "
                   << SecondsOfDay(after.tv_sec);
        }
        ASSERT_GE(now.millisecond, 0);
        ASSERT_LT(now.millisecond, 1000);
    }
}

}  // namespace
}  // namespace kestrel::testing
