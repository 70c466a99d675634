// SPDX-License-Identifier: GPL-2.0-or-later
// Wall clock and monotonic time, behind an interface so tests can drive a
// fake clock that advances only when the door waits.
#pragma once

#include <cstdint>
#include <ctime>

namespace kestrel {

struct LocalTime {
    int year = 1993;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

constexpr int32_t kSecondsPerDay = 86'400;
constexpr int32_t kMinutesPerDay = 1'440;

// How far a time of day (seconds or minutes since midnight) has run from
// `since` to `now`: a `now` below `since` was read after the clock passed
// midnight, on the next day. dayLength is kSecondsPerDay or kMinutesPerDay,
// as the two readings count. One day is added at most, so a `now` that is
// already carried past the day's end stays as it is.
constexpr int32_t ElapsedAcrossMidnight(int32_t since, int32_t now, int32_t dayLength) {
    const int32_t elapsed = now - since;
    return elapsed < 0 ? elapsed + dayLength : elapsed;
}

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // Milliseconds from an arbitrary start; never goes back.
    virtual int64_t MonotonicMs() = 0;
};

// The system's clocks, read precisely: the coarse clocks may lag by more
// than their resolution says (a tickless kernel updates them late), and a
// second read one too early after a later one would count a whole day.
class SystemClock final : public Clock {
public:
    LocalTime Now() override;
    int64_t MonotonicMs() override;

private:
    bool known_ = false;
    std::time_t knownSecond_ = 0;
    LocalTime knownTime_;
};

// Milliseconds of the system's monotonic clock, for the platform's own
// deadlines; the door's code asks its Clock.
int64_t SteadyMs();

// The installed platform's clock.
Clock& TheClock();

}  // namespace kestrel
