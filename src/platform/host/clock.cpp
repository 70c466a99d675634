// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/clock.h"

#include <chrono>
#include <ctime>

namespace kestrel {

namespace {
constexpr long kNsPerMs = 1'000'000;
}  // namespace

// The door asks for the time several times for every key a caller types:
// the calendar fields are worked out once a second (the time zone rules
// cost more than everything else a key does).
LocalTime SystemClock::Now() {
    timespec now{};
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

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::MonotonicMs() { return SteadyMs(); }

}  // namespace kestrel
