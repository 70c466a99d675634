// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/limits/time_limits.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

struct TimeoutCase {
    int timeout;
    std::string minutes;
};

void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << c.timeout << " seconds"; }

class KeyboardTimeoutTest : public SupervisionTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(KeyboardTimeoutTest, MessagePauseAndGoodbye) {
    const TimeoutCase& c = GetParam();
    Session().InactivityTimeoutSecs = static_cast<int16_t>(c.timeout);
    Idle(c.timeout + 1);
    const int64_t started = fake.clock.MonotonicMs();
    fake.line.Take();

    EXPECT_EQ(Check(), 0);
    const std::string text = "Keyboard timeout after" + c.minutes + " minutes . . .";
    const int column = (80 - static_cast<int>(text.size())) / 2;
    const std::string sent = fake.line.Take();
    EXPECT_TRUE(Contains(sent, "\r\n\r\n" + Pos(7, column) + "\x1b[1;31;40m" + text + kResetSeq + "\x07")) << sent;
    EXPECT_TRUE(Contains(sent, "Thank you for using"));
    EXPECT_GE(fake.clock.MonotonicMs() - started, 2900);
    EXPECT_TRUE(DropFileWritten());
}

INSTANTIATE_TEST_SUITE_P(Minutes, KeyboardTimeoutTest,
                         ::testing::Values(TimeoutCase{180, " 3.0"}, TimeoutCase{90, " 1.50"}, TimeoutCase{63, " 1.05"},
                                           TimeoutCase{61, " 1.01"}, TimeoutCase{66, " 1.10"},
                                           TimeoutCase{600, " 10.0"}),
                         CaseNames());

TEST_F(SupervisionTest, TimeoutNeedsMoreThanTheLimit) {
    Idle(180);
    EXPECT_EQ(Check(), -1);
    Idle(181);
    EXPECT_EQ(Check(), 0);
}

TEST_F(SupervisionTest, TimeoutCountsAcrossMidnight) {
    fake.clock.Set(1993, 12, 22, 0, 1, 30);
    StartSteadyClock();
    SessionState& s = Session();
    s.LastKeyTime = 23 * 3600 + 59 * 60;  // idle 150 s
    EXPECT_EQ(Check(), -1);
    s.LastKeyTime = 23 * 3600 + 58 * 60 + 29;  // idle 181 s
    EXPECT_EQ(Check(), 0);
    EXPECT_TRUE(Contains(fake.line.Take(), "Keyboard timeout after 3.0 minutes . . ."));
}

// The wall clock stepping while the caller waits moves neither his idle time
// nor his minutes: DST's fall-back at 01:59:40, NTP, a sysop at the clock.
struct WallStepCase {
    const char* name;
    int64_t stepMs;
};

void PrintTo(const WallStepCase& c, std::ostream* out) { *out << c.name; }

class WallStepTest : public SupervisionTest, public ::testing::WithParamInterface<WallStepCase> {};

TEST_P(WallStepTest, IdleTimeIsRealTime) {
    fake.clock.Set(1993, 12, 21, 1, 59, 40);
    StartSteadyClock();
    Session().LastKeyTime = SecondsSinceMidnight();
    fake.clock.StepWall(GetParam().stepMs);
    fake.clock.Advance(20'000);
    EXPECT_EQ(Check(), -1);
    fake.clock.Advance(160'000);  // idle 180 s
    EXPECT_EQ(Check(), -1);
    fake.clock.Advance(1000);
    EXPECT_EQ(Check(), 0);
    EXPECT_TRUE(Contains(fake.line.Take(), "Keyboard timeout after 3.0 minutes . . ."));
}

TEST_P(WallStepTest, MinutesUsedAreRealMinutes) {
    SessionState& s = Session();
    s.InactivityTimeoutSecs = 3600;
    fake.clock.StepWall(GetParam().stepMs);
    fake.clock.Advance(3 * 60'000);
    ShowStatusLine();
    EXPECT_EQ(s.MinutesInDoor, 3);
    EXPECT_EQ(s.Caller.MinutesOnline, 3);
    EXPECT_EQ(s.Caller.MinutesRemaining, 57);
    EXPECT_EQ(Check(), -1);
}

INSTANTIATE_TEST_SUITE_P(Steps, WallStepTest,
                         ::testing::Values(WallStepCase{"BackAnHour", -3'600'000},
                                           WallStepCase{"BackTenMinutes", -600'000},
                                           WallStepCase{"ForwardTwoHours", 7'200'000}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SupervisionTest, ShortTimeoutIsRaisedToFiveMinutes) {
    Session().InactivityTimeoutSecs = 30;
    Idle(200);
    EXPECT_EQ(Check(), -1);
    EXPECT_EQ(Session().InactivityTimeoutSecs, 300);
}

TEST_F(SupervisionTest, UnsetLastKeyStartsTheIdleClock) {
    Session().LastKeyTime = 0;
    EXPECT_EQ(Check(), -1);
    EXPECT_EQ(Session().LastKeyTime, SecondsSinceMidnight());
}

TEST_F(SupervisionTest, TimeExpires) {
    SessionState& s = Session();
    s.Caller.MinutesRemaining = 2;
    EXPECT_EQ(Check(), -1);

    s.Caller.MinutesRemaining = 1;
    fake.line.Take();
    EXPECT_EQ(Check(), 0);
    const std::string text = "Sorry, but your time has expired!";
    const std::string sent = fake.line.Take();
    EXPECT_TRUE(Contains(sent, "\r\n" + Pos(6, 23) + "\x1b[1;31;40m" + text + kResetSeq + "\x07"));
    EXPECT_TRUE(Contains(sent, "Thank you for using"));
    EXPECT_TRUE(DropFileWritten());
}

TEST_F(SupervisionTest, TimeFromMinutesRemainingAsTheClockRuns) {
    SessionState& s = Session();
    s.Caller.MinutesLeft = 3;
    ShowStatusLine();
    EXPECT_EQ(Check(), -1);
    fake.clock.Advance(2 * 60 * 1000);
    s.LastKeyTime = SecondsSinceMidnight();
    ShowStatusLine();  // the 30-second refresh
    EXPECT_EQ(s.Caller.MinutesRemaining, 1);
    EXPECT_EQ(Check(), 0);
}

}  // namespace
}  // namespace kestrel::testing
