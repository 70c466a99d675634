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

struct MidnightCase {
    int32_t since;
    int32_t now;
    int32_t dayLength;
    int32_t elapsed;
};

// Readings of a clock of the day either side of midnight, in seconds and in
// minutes; a reading carried past the day's end gains no second day.
TEST(ElapsedAcrossMidnight, CountsOnOverMidnight) {
    const MidnightCase cases[] = {
        {0, 0, kSecondsPerDay, 0},
        {0, 86399, kSecondsPerDay, 86399},
        {86399, 86399, kSecondsPerDay, 0},
        {86398, 86399, kSecondsPerDay, 1},
        {86399, 0, kSecondsPerDay, 1},
        {86399, 1, kSecondsPerDay, 2},
        {86398, 0, kSecondsPerDay, 2},
        {1, 0, kSecondsPerDay, 86399},
        {36000, 3600, kSecondsPerDay, 54000},
        {3600, 36000, kSecondsPerDay, 32400},
        {0, 0, kMinutesPerDay, 0},
        {1439, 0, kMinutesPerDay, 1},
        {1439, 1439, kMinutesPerDay, 0},
        {1, 0, kMinutesPerDay, 1439},
        {1430, 1445, kMinutesPerDay, 15},
        {10, 1445, kMinutesPerDay, 1435},
        {3, 1445, kMinutesPerDay, 1442},
    };
    for (const MidnightCase& c : cases) {
        EXPECT_EQ(ElapsedAcrossMidnight(c.since, c.now, c.dayLength), c.elapsed)
            << c.since << " to " << c.now << " in a day of " << c.dayLength;
    }
}

}  // namespace
}  // namespace kestrel::testing
