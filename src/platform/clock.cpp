#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace kestrel {

// The door asks for the time several times for every key a caller types;
// the calendar fields are worked out once a second (the time zone rules
// and the zone file's lookup cost more than everything else a key does).
LocalTime SystemClock::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    if (!known_ || t != knownSecond_) {
        std::tm tm{};
        localtime_r(&t, &tm);
        known_ = true;
        knownSecond_ = t;
        knownTime_.year = tm.tm_year + 1900;
        knownTime_.month = tm.tm_mon + 1;
        knownTime_.day = tm.tm_mday;
        knownTime_.hour = tm.tm_hour;
        knownTime_.minute = tm.tm_min;
        knownTime_.second = tm.tm_sec;
    }
    LocalTime lt = knownTime_;
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

int64_t SystemClock::MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kestrel
