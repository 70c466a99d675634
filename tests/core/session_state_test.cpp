// SPDX-License-Identifier: GPL-2.0-or-later
// The second of the day the door goes by is the precise clock's: a coarse
// clock may lag by more than it says (a tickless kernel updates it late),
// and a second that went back would count as a whole day gone.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/session_state.h"
#include "platform/platform.h"

namespace kestrel::testing {
namespace {

// A clock whose day began at monotonic 0, with a coarse reading that lags
// the precise one by `behindMs` while saying it may lag by `lagMs`: the
// door must not go by it.
class LaggingClock final : public Clock {
public:
    int64_t preciseMs = 0;
    int64_t behindMs = 0;
    int64_t lagMs = 0;
    LocalTime Now() override {
        LocalTime t;
        const int64_t ms = preciseMs;
        t.hour = static_cast<int>(ms / 3'600'000);
        t.minute = static_cast<int>(ms / 60'000 % 60);
        t.second = static_cast<int>(ms / 1000 % 60);
        t.millisecond = static_cast<int>(ms % 1000);
        return t;
    }
    int64_t MonotonicMs() override { return preciseMs; }
    int64_t CoarseMonotonicMs(int64_t& lag) {
        lag = lagMs;
        return preciseMs - behindMs;
    }
};

struct SecondCase {
    const char* name;
    int64_t preciseMs;
    int64_t behindMs;
    int64_t lagMs;
};
void PrintTo(const SecondCase& c, std::ostream* out) { *out << c.name; }

class DaySecond : public ::testing::TestWithParam<SecondCase> {
protected:
    void SetUp() override {
        saved_ = CurrentPlatform();
        Platform platform = saved_;
        platform.clock = &clock_;
        InstallPlatform(platform);
        ResetSession();
        clock_.preciseMs = 0;
        StartSteadyClock();  // the door's day starts at monotonic 0
    }
    void TearDown() override {
        InstallPlatform(saved_);
        ResetSession();
    }
    LaggingClock clock_;
    Platform saved_;
};

TEST_P(DaySecond, IsPrecise) {
    // The second just past, read precisely first: a later reading never
    // gives an earlier second.
    clock_.preciseMs = GetParam().preciseMs;
    const int32_t first = SecondsSinceMidnight();
    const SecondCase& c = GetParam();
    clock_.preciseMs = c.preciseMs;
    clock_.behindMs = c.behindMs;
    clock_.lagMs = c.lagMs;
    EXPECT_EQ(first, static_cast<int32_t>(c.preciseMs / 1000));
    EXPECT_EQ(SecondsSinceMidnight(), static_cast<int32_t>(c.preciseMs / 1000));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, DaySecond,
    ::testing::Values(SecondCase{"MidSecond", 5'500, 3, 5}, SecondCase{"JustAfterASecondBegan", 5'002, 4, 5},
                      SecondCase{"OnTheSecond", 5'000, 1, 5}, SecondCase{"CoarseOnTime", 5'997, 0, 5},
                      SecondCase{"JustBeforeMidnight", 86'399'999, 4, 5}, SecondCase{"PreciseClockOnly", 7'999, 0, 0},
                      SecondCase{"CoarseLagsMore", 5'002, 40, 5}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestrel::testing
