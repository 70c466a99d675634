// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/limits/line_reopen.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

// Runs the check the way the input loop does, half a second apart, and
// records the idle second of every port re-open.
std::vector<int> ReopenSeconds(FakePlatform& fake, int untilIdle) {
    std::vector<int> seconds;
    const int32_t lastKey = Session().LastKeyTime;
    for (;;) {
        const int32_t idle = SecondsSinceMidnight() - lastKey;
        if (idle > untilIdle) break;
        const int opensBefore = fake.line.openCount;
        CheckTimeLimits(Session().LastKeyTime);
        if (fake.line.openCount != opensBefore) seconds.push_back(idle);
        fake.clock.Advance(500);
    }
    return seconds;
}

TEST_F(SupervisionTest, IdleRemoteCallerGetsThePortReopenedInBothWindows) {
    Session().InactivityTimeoutSecs = 600;
    const std::vector<int> seconds = ReopenSeconds(fake, 130);
    int first = 0;
    int second = 0;
    for (int idle : seconds) {
        // The re-open starts inside a window; its own pause carries it on.
        if (idle >= 50 && idle <= 55) ++first;
        else if (idle >= 110 && idle <= 115) ++second;
        else ADD_FAILURE() << "re-opened at idle " << idle;
    }
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 3);
    EXPECT_GE(second, 2);
    EXPECT_LE(second, 3);
    EXPECT_EQ(fake.line.closeCount, fake.line.openCount);
    EXPECT_TRUE(fake.line.open);
    EXPECT_TRUE(CarrierLostEventOn());
    EXPECT_EQ(Session().Caller.LocalMode, 0);
    EXPECT_EQ(fake.line.lastUseFossil, 0);
}

struct LineCase {
    int localMode;
    const char* baud;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << (c.localMode ? "local " : "remote ") << "baud " << (*c.baud ? c.baud : "empty");
}

class NoCallerLineTest : public SupervisionTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(NoCallerLineTest, PortIsNeverReopened) {
    Session().Caller.LocalMode = static_cast<int16_t>(GetParam().localMode);
    Session().Caller.ConnectBaud = GetParam().baud;
    Session().InactivityTimeoutSecs = 600;
    EXPECT_TRUE(ReopenSeconds(fake, 130).empty());
    EXPECT_EQ(fake.line.closeCount, 0);
    EXPECT_EQ(Session().Caller.LocalMode, GetParam().localMode);
}

INSTANTIATE_TEST_SUITE_P(Sessions, NoCallerLineTest,
                         ::testing::Values(LineCase{1, "LOCAL"}, LineCase{1, ""}, LineCase{0, "LOCAL"}), CaseNames());

// The window edges, both ends included, and the wait for the next window.
TEST(ReopenWindowTest, EdgesAndSecondsUntilTheNext) {
    const struct {
        int32_t idle;
        bool inWindow;
        int32_t secondsUntil;
    } cases[] = {{0, false, 50},  {49, false, 1}, {50, true, 0},  {55, true, 0},          {56, false, 54},
                 {109, false, 1}, {110, true, 0}, {115, true, 0}, {116, false, INT32_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(InReopenWindow(c.idle), c.inWindow) << c.idle;
        EXPECT_EQ(SecondsUntilReopen(c.idle), c.secondsUntil) << c.idle;
    }
}

TEST_F(SupervisionTest, ReopenThroughFossilThatFails) {
    Session().UseFossil = 1;
    fake.line.fossilAnswer = 0;
    Idle(52);
    const int64_t started = fake.clock.MonotonicMs();
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(fake.line.lastUseFossil, 1);
    EXPECT_TRUE(Contains(ScreenRow(10), "Fossil driver not initialized!"));
    EXPECT_TRUE(Contains(fake.line.Take(), "Fossil driver not initialized!"));
    // Two seconds closed, five with the message.
    EXPECT_GE(fake.clock.MonotonicMs() - started, 6800);
    EXPECT_TRUE(DropFileWritten());
}

TEST_F(SupervisionTest, ReopenThroughFossilThatAnswers) {
    Session().UseFossil = 1;
    Idle(52);
    EXPECT_EQ(Check(), -1);
    EXPECT_EQ(fake.line.openCount, 1);
    EXPECT_EQ(Session().FossilStatus, 6484);
}

class CarrierGoneAtReopen : public SupervisionTest, public ::testing::WithParamInterface<int> {};

// In either mode: a connection that hung up opens (in FD mode with the
// driver's answer) and reports no carrier, which is a lost carrier and never
// the missing driver.
TEST_P(CarrierGoneAtReopen, IsALostCarrier) {
    Session().UseFossil = static_cast<int16_t>(GetParam());
    Idle(52);
    fake.line.carrierLost = true;
    EXPECT_EQ(Check(), 0);
    // The event was off while the port was closed: the loss is found by the
    // re-open itself.
    EXPECT_EQ(fake.line.openCount, 1);
    EXPECT_EQ(fake.line.lastUseFossil, GetParam());
    EXPECT_EQ(ScreenRow(10, 20, 35), "Carrier lost ...");
    EXPECT_FALSE(Contains(fake.line.Take(), "Fossil driver not initialized!"));
    EXPECT_TRUE(DropFileWritten());
}

INSTANTIATE_TEST_SUITE_P(Modes, CarrierGoneAtReopen, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == 1 ? "Fossil" : "Uart");
                         });

// The caller's line as the kit leaves it each time the re-open closes it.
class ClosingWatchedLine final : public LineOver {
public:
    ClosingWatchedLine(CallerLine& inner, int terminal) : LineOver(inner), terminal_(terminal) {}
    void ComClose() override {
        LineOver::ComClose();
        rawWhenClosed.push_back(Raw());
    }
    bool Raw() const {
        termios t{};
        return tcgetattr(terminal_, &t) == 0 && !(t.c_lflag & (ICANON | ECHO | ISIG));
    }
    std::vector<bool> rawWhenClosed;

private:
    int terminal_;
};

// FD mode's idle re-open with the real kit on a pseudo-terminal in a BBS's
// settings (line editing, echo, signals): the caller's terminal stays raw
// while the port is closed for the pause, so a Ctrl-C is still a key; the
// BBS's settings come back only when the kit is released at the end.
TEST_F(SupervisionTest, FdReopenKeepsTheCallersTerminalRaw) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios cooked{};
    tcgetattr(terminal, &cooked);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    tcsetattr(terminal, TCSANOW, &cooked);
    {
        LinuxSerialKit kit(terminal, terminal);
        ClosingWatchedLine line(kit, terminal);
        Platform platform = CurrentPlatform();
        platform.line = &line;
        InstallPlatform(platform);
        Session().UseFossil = 1;
        OpenCallerLine();
        ASSERT_EQ(Session().FossilStatus, 6484);
        Idle(52);
        EXPECT_EQ(Check(), -1);  // the caller is still there
        ASSERT_FALSE(line.rawWhenClosed.empty());
        for (bool raw : line.rawWhenClosed) EXPECT_TRUE(raw) << "the BBS's settings came back for the pause";
        EXPECT_TRUE(line.Raw());
        kit.Release();
        EXPECT_FALSE(line.Raw());
        InstallPlatform(fake.services);
    }
    close(terminal);
    close(master);
}

}  // namespace
}  // namespace kestrel::testing
