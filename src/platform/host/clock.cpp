// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/clock.h"

#include <chrono>
#include <ctime>

namespace kestrel {

namespace {
constexpr long kNsPerSecond = 1'000'000'000;
constexpr long kNsPerMs = 1'000'000;
}  // namespace

SystemClock::SystemClock() {
    timespec resolution{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 && resolution.tv_sec == 0) {
        coarseTickNs_ = resolution.tv_nsec;
    }
}

// The door asks for the time several times for every key a caller types.
// The calendar fields are worked out once a second (the time zone rules
// cost more than everything else a key does), and within a second already
// worked out the coarse clock, a fifth of the cost, is enough: it lags the
// precise one by less than a tick, so when it is more than a tick from the
// second's end the precise time is in the same second. The milliseconds
// then lag by less than a tick too (a wait planned from them ends that much
// after the second, never before it).
LocalTime SystemClock::Now() {
    timespec now{};
    if (known_ && coarseTickNs_ > 0 && clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && now.tv_sec == knownSecond_ &&
        now.tv_nsec + coarseTickNs_ < kNsPerSecond) {
        LocalTime lt = knownTime_;
        lt.millisecond = static_cast<int>(now.tv_nsec / kNsPerMs);
        return lt;
    }
    clock_gettime(CLOCK_REALTIME, &now);
    if (!known_ || now.tv_sec != knownSecond_) {
        std::tm tm{};
        localtime_r(&now.tv_sec, &tm);
        known_ = true;
        knownSecond_ = now.tv_sec;
        knownTime_.year = tm.tm_year + 1900;
        knownTime_.month = tm.tm_mon + 1;
        knownTime_.day = tm.tm_mday;
        knownTime_.hour = tm.tm_hour;
        knownTime_.minute = tm.tm_min;
        knownTime_.second = tm.tm_sec;
    }
    LocalTime lt = knownTime_;
    lt.millisecond = static_cast<int>(now.tv_nsec / kNsPerMs);
    return lt;
}

// A fifth of the precise clock's cost; it lags by less than a tick, and the
// milliseconds of both are rounded down, so by less than a tick and 1 ms.
int64_t SystemClock::CoarseMonotonicMs(int64_t& lagMs) {
    timespec now{};
    if (coarseTickNs_ <= 0 || clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) {
        lagMs = 0;
        return MonotonicMs();
    }
    lagMs = coarseTickNs_ / kNsPerMs + 1;
    return now.tv_sec * 1000 + now.tv_nsec / kNsPerMs;
}

int64_t SystemClock::MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kestrel
