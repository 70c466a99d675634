// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_keys.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "core/comport.h"
#include "screen/output/display.h"
#include "session/input/input.h"
#include "core/session_state.h"
#include "session/startup/line_opening.h"
#include "screen/output/status_line.h"
#include "session/ending/carrier_loss.h"
#include "session/limits/line_reopen.h"
#include "session/supervision/screen_restore.h"
#include "session/limits/time_limits.h"
#include "screen/draw/boxes_lines.h"
#include "screen/draw/line_clear.h"
#include "platform/screen/ansi_interpreter.h"
#include "platform/line/serial_kit.h"
#include "platform/host/signals.h"
#include "platform/terminal/pc_keys.h"
#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/signal_scope.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

constexpr int32_t kUp = ExtendedKeyCode(scan::kUp);
constexpr int32_t kDown = ExtendedKeyCode(scan::kDown);
constexpr int32_t kRight = ExtendedKeyCode(scan::kRight);
constexpr int32_t kLeft = ExtendedKeyCode(scan::kLeft);
constexpr int32_t kHome = ExtendedKeyCode(scan::kHome);
constexpr int32_t kF3 = ExtendedKeyCode(scan::kF3);
constexpr int32_t kF4 = ExtendedKeyCode(scan::kF4);
constexpr int32_t kF5 = ExtendedKeyCode(scan::kF5);
constexpr int32_t kF7 = ExtendedKeyCode(scan::kF7);
constexpr int32_t kF8 = ExtendedKeyCode(scan::kF8);
constexpr int32_t kF9 = ExtendedKeyCode(scan::kF9);
constexpr int32_t kF10 = ExtendedKeyCode(scan::kF10);
constexpr int32_t kAltX = ExtendedKeyCode(AltScanCode('X'));
constexpr int32_t kAltN = ExtendedKeyCode(AltScanCode('N'));

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A remote ANSI caller an hour into the door's allowance, with DOOR.SYS to
// write back.
class SupervisionTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        UseRemoteAnsiCaller();
        SessionState& s = Session();
        s.ProgramName = "Kestrel Golf";
        s.ProgramVersion = " v1.0";
        s.BbsName = "Eagle's Nest";
        s.UserName = "JOHN SMITH";
        s.NodeNumber = 2;
        s.DropFileKind = 3;
        s.DropFilePath = (dir / "DOOR.SYS").string();
        s.InactivityTimeoutSecs = 180;
        s.MinutesLeft = 60;
        s.ProgramStartMinute = MinuteOfDay();
        s.CallStartMinute = MinuteOfDay();
        s.TimeOfCall = TimeText().substr(0, 5);
        s.LastKeyTime = SecondsSinceMidnight();
        s.CursorRow = 5;
        s.CursorColumn = 1;
        ShowStatusLine();
        ArmCarrierLostEvent(HandleCarrierLoss);
    }

    bool DropFileWritten() const { return std::filesystem::exists(dir / "DOOR.SYS"); }

    int Check() {
        return RunUntilEnd([] { CheckTimeLimits(Session().LastKeyTime); });
    }

    void Idle(int seconds) { Session().LastKeyTime = SecondsSinceMidnight() - seconds; }
};

// ------------------------------------------------------------ time limits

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
    EXPECT_EQ(s.MinutesOnline, 3);
    EXPECT_EQ(s.MinutesRemaining, 57);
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
    s.MinutesRemaining = 2;
    EXPECT_EQ(Check(), -1);

    s.MinutesRemaining = 1;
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
    s.MinutesLeft = 3;
    ShowStatusLine();
    EXPECT_EQ(Check(), -1);
    fake.clock.Advance(2 * 60 * 1000);
    s.LastKeyTime = SecondsSinceMidnight();
    ShowStatusLine();  // the 30-second refresh
    EXPECT_EQ(s.MinutesRemaining, 1);
    EXPECT_EQ(Check(), 0);
}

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
    EXPECT_EQ(Session().LocalMode, 0);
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
    Session().LocalMode = static_cast<int16_t>(GetParam().localMode);
    Session().ConnectBaud = GetParam().baud;
    Session().InactivityTimeoutSecs = 600;
    EXPECT_TRUE(ReopenSeconds(fake, 130).empty());
    EXPECT_EQ(fake.line.closeCount, 0);
    EXPECT_EQ(Session().LocalMode, GetParam().localMode);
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

// ----------------------------------------------------------- carrier loss

TEST_F(SupervisionTest, CarrierLossScreenAndDropFile) {
    fake.line.carrierLost = true;
    fake.line.Take();
    EXPECT_EQ(RunUntilEnd([] { HandleCarrierLoss(); }), 0);

    const std::string expected = "Carrier lost ... Loading Eagle's Nest";
    EXPECT_EQ(ScreenRow(10, 20, 19 + static_cast<int>(expected.size())), expected);
    for (int col = 20; col < 36; ++col) EXPECT_EQ(AttrAt(10, col), 0x0C) << col;
    for (int col = 36; col < 20 + static_cast<int>(expected.size()); ++col) EXPECT_EQ(AttrAt(10, col), 0x0B) << col;
    EXPECT_EQ(fake.line.Take(), "");  // nothing gets through a dead line
    EXPECT_FALSE(CarrierLostEventOn());
    const std::string written = ReadFile("DOOR.SYS");
    EXPECT_TRUE(Contains(written, "JOHN SMITH\r\n"));
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_EQ(fake.line.closeCount, 1);
}

TEST_F(SupervisionTest, CarrierLossWithTheLocalScreenOff) {
    Session().LocalScreenOn = 0;
    fake.line.carrierLost = true;
    EXPECT_EQ(RunUntilEnd([] { HandleCarrierLoss(); }), 0);
    EXPECT_EQ(ScreenRow(10), std::string(80, ' '));
    EXPECT_TRUE(DropFileWritten());
}

struct WhereCase {
    const char* where;
    void (*step)();
};

void PrintTo(const WhereCase& c, std::ostream* out) { *out << c.where; }

class CarrierLossWhereTest : public SupervisionTest, public ::testing::WithParamInterface<WhereCase> {};

TEST_P(CarrierLossWhereTest, EndsWithTheCarrierLostScreen) {
    fake.line.carrierLost = true;
    EXPECT_EQ(RunUntilEnd(GetParam().step), 0);
    EXPECT_EQ(ScreenRow(10, 20, 35), "Carrier lost ...");
    EXPECT_TRUE(DropFileWritten());
    EXPECT_FALSE(Contains(fake.line.Take(), "Thank you"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CarrierLossWhereTest,
    ::testing::Values(WhereCase{"pausing", [] { Pause(5); }},
                      WhereCase{"zeroPause",
                                [] {
                                    Session().PausePercent = 0;
                                    Pause(5);
                                }},
                      WhereCase{"sending", [] { DisplayText("Hole 1", {.Foreground = 15, .Background = 0}); }},
                      WhereCase{"newlines", [] { NewLines(1); }}, WhereCase{"clearing", [] { ClearScreen(0); }},
                      WhereCase{"restoring", [] { RestoreScreen(ScreenImage{}); }}),
    [](const ::testing::TestParamInfo<WhereCase>& param) { return std::string(param.param.where); });

struct SignalCase {
    int signal;
    int localMode;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << (c.signal == SIGHUP    ? "hangup"
             : c.signal == SIGTERM ? "terminate"
                                   : "signal")
         << (c.localMode ? " local" : " remote");
}

class HangupSignalTest : public SupervisionTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(HangupSignalTest, EndsLikeALostCarrier) {
    SignalScope scope;
    Session().LocalMode = static_cast<int16_t>(GetParam().localMode);
    if (GetParam().localMode == 1) SetCarrierLostEvent(false);  // a local run arms no event
    raise(GetParam().signal);
    fake.line.Take();
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(ScreenRow(10, 20, 35), "Carrier lost ...");
    EXPECT_FALSE(Contains(fake.line.Take(), "Thank you"));
    EXPECT_TRUE(DropFileWritten());
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignalTest,
                         ::testing::Values(SignalCase{SIGHUP, 0}, SignalCase{SIGHUP, 1}, SignalCase{SIGTERM, 0},
                                           SignalCase{SIGTERM, 1}),
                         CaseNames());

TEST_F(SupervisionTest, SecondHangupDuringTheExitChangesNothing) {
    SignalScope scope;
    fake.line.carrierLost = true;
    raise(SIGHUP);
    // The line is dead and the signal stays raised while the exit clears the
    // screen and writes the drop file; neither starts a second exit.
    EXPECT_EQ(RunUntilEnd([] { DeliverCarrierLostEvent(); }), 0);
    EXPECT_FALSE(CarrierLostEventOn());
    EXPECT_TRUE(Contains(ReadFile("DOOR.SYS"), "JOHN SMITH\r\n"));
    EXPECT_EQ(fake.line.closeCount, 1);
}

// ---------------------------------------------------------- sysop keys

TEST_F(SupervisionTest, ArrowKeysChangeTimeAndLevel) {
    struct Case {
        int32_t key;
        int deducted;
        int level;
        std::string remainingShown;
    };
    for (const Case& c : {Case{kUp, -5, 100, " 65"}, Case{kDown, 5, 100, " 55"}, Case{kRight, 0, 101, " 60"},
                          Case{kLeft, 0, 99, " 60"}}) {
        Session().SecurityLevel = 100;
        Session().MinutesDeducted = 0;
        HandleSysopKey(c.key);
        EXPECT_EQ(Session().MinutesDeducted, c.deducted) << c.key;
        EXPECT_EQ(Session().SecurityLevel, c.level) << c.key;
        EXPECT_EQ(ScreenRow(25, 71, 73), c.remainingShown) << c.key;
        EXPECT_EQ(ScreenRow(25, 15, 25), "Sec(0)=" + std::to_string(c.level) + (c.level < 100 ? "  " : " ")) << c.key;
    }
}

TEST_F(SupervisionTest, TwoUpPressesGiveTenMinutes) {
    const int before = Session().MinutesRemaining;
    HandleSysopKey(kUp);
    HandleSysopKey(kUp);
    EXPECT_EQ(Session().MinutesRemaining, before + 10);
    fake.clock.Advance(15 * 60 * 1000);
    ShowStatusLine();
    EXPECT_EQ(Session().MinutesRemaining, 60 + 10 - 15);
}

TEST_F(SupervisionTest, TimeKeysDoNotWrapAround) {
    Session().MinutesDeducted = -32767;
    HandleSysopKey(kUp);
    EXPECT_EQ(Session().MinutesDeducted, -32768);
    Session().MinutesDeducted = 32766;
    HandleSysopKey(kDown);
    EXPECT_EQ(Session().MinutesDeducted, 32767);
    EXPECT_EQ(Session().MinutesRemaining, 0);
}

TEST_F(SupervisionTest, NextAndExitFlagsForPcboardFilesOnly) {
    struct Case {
        int kind;
        std::vector<int32_t> keys;
        std::string flag;
    };
    const Case cases[] = {
        {3, {kAltX}, ""},
        {6, {kAltN}, ""},
        {1, {kAltX}, "X"},
        {1, {kAltX, kAltX}, " "},
        {2, {kAltX, kAltX, kAltX}, "X"},
        {2, {kAltN}, "N"},
        {1, {kAltX, kAltN}, "N"},
        {1, {kAltN, kAltN}, " "},
    };
    for (const Case& c : cases) {
        Session().SysopNextFlag.clear();
        Session().DropFileKind = static_cast<int16_t>(c.kind);
        for (int32_t key : c.keys) HandleSysopKey(key);
        EXPECT_EQ(Session().SysopNextFlag, c.flag) << c.kind << " " << c.keys.size();
        if (!c.flag.empty()) {
            EXPECT_EQ(ScreenRow(24, 74, 74), c.flag);
            EXPECT_EQ(AttrAt(24, 74), 0xF0);
        }
    }
}

TEST_F(SupervisionTest, FlagKeysShowTheHelpWithTheNewSetting) {
    struct Case {
        int32_t key;
        int16_t SessionState::*flag;
        int column;
    };
    for (const Case& c : {Case{kF3, &SessionState::PrinterOn, 12}, Case{kF4, &SessionState::PageBell, 24},
                          Case{kF7, &SessionState::CallerAlarm, 47}}) {
        SessionState& s = Session();
        s.*c.flag = 0;
        HandleSysopKey(c.key);
        EXPECT_EQ(s.*c.flag, -1);
        EXPECT_EQ(s.StatusHelpShown, 1);
        EXPECT_EQ(ScreenRow(25, c.column - 1, c.column + 1), "[Y]");
        // Pressed again while the help is up: the help stays, with N.
        HandleSysopKey(c.key);
        EXPECT_EQ(s.*c.flag, 0);
        EXPECT_EQ(s.StatusHelpShown, 1);
        EXPECT_EQ(ScreenRow(25, c.column - 1, c.column + 1), "[N]");
        s.*c.flag = 1;  // any other value counts as off
        HandleSysopKey(c.key);
        EXPECT_EQ(s.*c.flag, -1);
    }
}

TEST_F(SupervisionTest, HomeTwiceReturnsToTheStatusDisplay) {
    const std::string row25 = ScreenRow(25);
    HandleSysopKey(kHome);
    EXPECT_EQ(Session().StatusHelpShown, 1);
    EXPECT_EQ(ScreenRow(25, 1, 12), "  F3=Print[N");
    HandleSysopKey(kHome);
    EXPECT_EQ(Session().StatusHelpShown, 0);
    EXPECT_EQ(ScreenRow(25), row25);
}

TEST_F(SupervisionTest, F8SendsTheCallerBack) {
    fake.line.Take();
    EXPECT_EQ(RunUntilEnd([] { HandleSysopKey(kF8); }), 0);
    EXPECT_TRUE(Contains(fake.line.Take(), "Thank you for using"));
    EXPECT_TRUE(DropFileWritten());
}

TEST_F(SupervisionTest, OtherKeysDoNothing) {
    const ScreenImage before = fake.console.Image();
    const SessionState copy = Session();
    for (int32_t key : {0, 13, 27, 65, ExtendedKeyCode(scan::kF1), ExtendedKeyCode(scan::kF2),
                        ExtendedKeyCode(scan::kF6), 17920 /* scan code 70 */, ExtendedKeyCode(scan::kPageUp)}) {
        EXPECT_EQ(RunUntilEnd([key] { HandleSysopKey(key); }), -1) << key;
    }
    EXPECT_EQ(fake.console.Image(), before);
    EXPECT_EQ(Session().MinutesDeducted, copy.MinutesDeducted);
    EXPECT_EQ(Session().SecurityLevel, copy.SecurityLevel);
    EXPECT_EQ(fake.shell.runs, 0);
}

TEST_F(SupervisionTest, F9TurnsTheLocalScreenOffAndOn) {
    DisplayText("before", {.Foreground = 14, .Background = 0, .Row = 3, .Column = 1});
    HandleSysopKey(kF9);
    SessionState& s = Session();
    EXPECT_EQ(s.LocalScreenOn, 0);
    const ScreenModel& screen = fake.console.Model();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
    EXPECT_EQ(AttrAt(24, 1), 0x07);
    EXPECT_FALSE(screen.CursorVisible());
    EXPECT_EQ(screen.AreaBottom(), 25);

    fake.line.Take();
    DisplayText("while off", {.Foreground = 14, .Background = 0, .Row = 4, .Column = 1});
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(4, 1, 9), std::string(9, ' '));
    EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
    EXPECT_TRUE(Contains(fake.line.Take(), "while off"));

    HandleSysopKey(kF9);
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(ScreenRow(24, 1, 2), "2 ");
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
    EXPECT_EQ(AttrAt(25, 80), 0x70);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.AreaBottom(), 23);
    // The door's rows come back as they stand, what was drawn while off too.
    EXPECT_EQ(ScreenRow(3, 1, 6), "before");
    EXPECT_EQ(ScreenRow(4, 1, 9), "while off");
    EXPECT_EQ(AttrAt(4, 1), 0x0e);
    DisplayText("after", {.Foreground = 14, .Background = 0, .Row = 5, .Column = 1});
    EXPECT_EQ(ScreenRow(5, 1, 5), "after");
}

// A local game whose board is drawn afresh while the screen is off (a new
// hole: a clear, a box, a line into it, a line cleared): F9 on shows that
// board, not the one before, nor a blank one.
TEST_F(SupervisionTest, F9OnShowsTheNewBoard) {
    DisplayText("old board", {.Foreground = 14, .Background = 0, .Row = 10, .Column = 1});
    HandleSysopKey(kF9);
    ClearScreen(0);
    DrawBox({.Top = 2, .Left = 2, .Bottom = 6, .Right = 20, .Style = 1, .BorderForeground = 9});
    DrawLine({.Row = 4, .Column = 2, .Length = 19, .Direction = "H", .LineStyle = 2, .Foreground = 9, .Background = 0});
    DisplayText("Hole 2", {.Foreground = 15, .Background = 0, .Row = 3, .Column = 4});
    DisplayText("to be cleared", {.Foreground = 15, .Background = 0, .Row = 12, .Column = 1});
    ClearToEol(12, 3, 0);
    EXPECT_EQ(ScreenRow(2), std::string(80, ' '));

    HandleSysopKey(kF9);
    EXPECT_EQ(ScreenRow(2, 2, 3), "\xda\xc4");
    EXPECT_EQ(ScreenRow(4, 2, 3), "\xd8\xcd") << "the line crosses the box as drawn";
    EXPECT_EQ(ScreenRow(3, 4, 9), "Hole 2");
    EXPECT_EQ(AttrAt(3, 4), 0x0f);
    EXPECT_EQ(ScreenRow(12, 1, 4), "to  ");
    EXPECT_EQ(ScreenRow(10, 1, 9), std::string(9, ' '));
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
}

// Keys typed and erased while the screen is off come back as the line stands.
TEST_F(SupervisionTest, F9OnShowsTheLineTypedWhileOff) {
    UseRemoteAnsiCaller();
    HandleSysopKey(kF9);
    fake.line.Send(
        "abc\x08\x08"
        "d\r",
        100);
    const InputResult typed = GetInput({.MaxLength = 10,
                                        .TimeoutSecs = 60,
                                        .EchoForeground = 15,
                                        .AutoEnter = false,
                                        .PromptForeground = 15,
                                        .Row = 4,
                                        .Column = 10});
    EXPECT_EQ(typed.Text, "ad");
    HandleSysopKey(kF9);
    EXPECT_EQ(ScreenRow(4, 10, 13), "ad  ");
}

// Paints a screen in several colours, with the bottom-right cell of row 23
// and blinking text included.
void PaintSampleScreen() {
    DisplayText("Hole  1   Par 4   385 yards", {.Foreground = 14, .Background = 1, .Row = 1, .Column = 1});
    DisplayText("ROLL", {.Foreground = 12, .Background = 0, .Blink = 1, .Row = 1, .Column = 40});
    DisplayText("blinking grey", {.Foreground = 7, .Background = 4, .Blink = 1, .Row = 2, .Column = 60});
    for (int row = 5; row <= 20; row += 3)
        DisplayText(std::string(80, static_cast<char>('A' + row)),
                    {.Foreground = row % 16, .Background = row % 8, .Row = row, .Column = 1});
    DisplayText("x", {.Foreground = 10, .Background = 2, .Row = 23, .Column = 80});
    DisplayText("Club? ", {.Foreground = 11, .Background = 0, .Row = 11, .Column = 57});
}

void ExpectSameRows(const ScreenModel& screen, const ScreenImage& image, const char* which) {
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const uint16_t word = image[static_cast<size_t>((row - 1) * 80 + col - 1)];
            const Cell cell = screen.At(row, col);
            ASSERT_EQ(cell.ch, word & 0xff) << which << " " << row << "," << col;
            ASSERT_EQ(cell.attr, word >> 8) << which << " " << row << "," << col;
        }
    }
}

TEST_F(SupervisionTest, RestoreScreenRedrawsBothScreens) {
    ScreenModel callerScreen;
    AnsiInterpreter caller(callerScreen);
    PaintSampleScreen();
    caller.Feed(fake.line.Take());
    ScreenImage saved{};
    saved = SaveScreen();
    const std::string status24 = ScreenRow(24);

    ClearScreen(3);
    DisplayText("chat text", {.Foreground = 10, .Background = 0, .Row = 3, .Column = 1});
    caller.Feed(fake.line.Take());

    RestoreScreen(saved);
    caller.Feed(fake.line.Take());
    ExpectSameRows(fake.console.Model(), saved, "local");
    ExpectSameRows(callerScreen, saved, "caller");
    EXPECT_EQ(ScreenRow(24), status24);
    EXPECT_EQ(Session().CursorRow, 23);
}

TEST_F(SupervisionTest, RestoreScreenWritesRunsOfEqualColours) {
    ScreenImage image{};
    image.fill(static_cast<uint16_t>(' ' | 0x07 << 8));
    image[0] = static_cast<uint16_t>('a' | 0x1E << 8);
    image[1] = static_cast<uint16_t>('b' | 0x1E << 8);
    image[2] = static_cast<uint16_t>('c' | 0x0C << 8);
    image[3] = static_cast<uint16_t>('d' | 0x0C << 8);
    image[22 * 80 + 79] = static_cast<uint16_t>('z' | 0x8A << 8);
    fake.line.Take();

    RestoreScreen(image);
    const std::string reset = kResetSeq;
    std::string expected = "\x1b[1;37;40m\x1b[2J\x1b[H";
    expected += Pos(1, 1) + "\x1b[1;33;44mab" + reset;
    expected += Pos(1, 3) + "\x1b[1;31;40mc" + reset;
    expected += Pos(1, 4) + "\x1b[1;31;40md" + reset;
    expected += Pos(1, 5) + "\x1b[0;37;40m " + reset;
    expected += Pos(1, 6) + "\x1b[0;37;40m" + std::string(75, ' ') + reset + "\r\n";
    for (int row = 2; row <= 22; ++row) {
        expected += Pos(row, 1) + "\x1b[0;37;40m" + std::string(80, ' ') + reset + "\r\n";
    }
    const std::string blinkGreen = "\x1b[1;32;40m\x1b[5;32;40m";
    expected += Pos(23, 1) + "\x1b[0;37;40m" + std::string(79, ' ') + reset;
    expected += Pos(23, 80) + blinkGreen + "z" + reset;
    expected += Pos(23, 80) + blinkGreen + reset;
    EXPECT_EQ(fake.line.Take(), expected);
}

TEST_F(SupervisionTest, ShellSavesAndRestoresTheScreen) {
    PaintSampleScreen();
    ScreenImage before{};
    before = SaveScreen();
    SessionState& s = Session();
    s.InputText = "5I";
    s.CursorRow = 11;
    s.CursorColumn = 65;
    s.MinutesDeducted = 0;
    fake.keyboard.Type("\r");  // for the Press-ENTER prompt
    fake.line.Take();

    bool blankDuringShell = false;
    fake.shell.during = [&] {
        blankDuringShell = fake.console.Model().AreaBottom() == 25 && ScreenRow(1) == std::string(80, ' ') &&
                           ScreenRow(25) == std::string(80, ' ');
        fake.clock.Advance(10 * 60 * 1000);
    };
    HandleSysopKey(kF5);

    EXPECT_EQ(fake.shell.runs, 1);
    EXPECT_TRUE(blankDuringShell);
    const std::string sent = fake.line.Take();
    EXPECT_TRUE(Contains(sent, "\x1b[1;31;40mSysop has exited to DOS ..."));
    EXPECT_TRUE(Contains(sent, "\x1b[1;36;40mI'm back. Thanks for waiting!"));
    EXPECT_LT(sent.find("Sysop has exited"), sent.find("I'm back"));
    EXPECT_EQ(s.LastKeyTime, SecondsSinceMidnight());
    EXPECT_EQ(s.MinutesDeducted, 0);  // shell time still counts against the caller
    ExpectSameRows(fake.console.Model(), before, "local");
    EXPECT_EQ(s.InputText, "5I");
    EXPECT_EQ(s.CursorRow, 11);
    EXPECT_EQ(s.CursorColumn, 65);
    EXPECT_EQ(fake.console.Model().Row(), 11);
    EXPECT_EQ(fake.console.Model().Column(), 65);
    EXPECT_EQ(fake.console.Model().AreaBottom(), 23);
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
    EXPECT_TRUE(sent.ends_with(Pos(11, 65) + "\x1b[1;37;40m" + kResetSeq));
}

// ------------------------------------------------------------ sysop chat

// A chat takes as long as it takes: the caller has hours left and may idle.
class ChatTest : public SupervisionTest {
protected:
    void StartAt(int hour, int minute) {
        fake.clock.Set(1993, 12, 21, hour, minute, 0);
        SessionState& s = Session();
        s.MinutesLeft = 600;
        s.InactivityTimeoutSecs = 3600;
        s.ProgramStartMinute = MinuteOfDay();
        s.CallStartMinute = MinuteOfDay();
        s.LastKeyTime = SecondsSinceMidnight();
        s.MinutesDeducted = 0;
        ShowStatusLine();
    }

    // A row of the caller's screen as it was just before the chat ended.
    std::string CallerRowInChat(int row, int from, int to) const {
        const std::string& sent = fake.line.output;
        const size_t ended = sent.find("Sysop CHAT ended");
        if (ended == std::string::npos) return "(the chat did not end)";
        ScreenModel screen;
        AnsiInterpreter caller(screen);
        caller.Feed(sent.substr(0, ended));
        std::string text;
        for (int c = from; c <= to; ++c) text += static_cast<char>(screen.At(row, c).ch);
        return text;
    }

    // F10, then ESC after the given minutes and Enter for the prompt that
    // follows.
    void Chat(int minutes) {
        fake.keyboard.Type("\x1b", minutes * 60'000LL);
        fake.keyboard.Type("\r", 1000);
        HandleSysopKey(kF10);
    }
};

struct ChatTimeCase {
    int hour, minute, minutes;
    const char* ended;
};

void PrintTo(const ChatTimeCase& c, std::ostream* out) {
    *out << "at " << c.hour << "h" << c.minute << "m chat " << c.minutes << "m";
}

class ChatTimeTest : public ChatTest, public ::testing::WithParamInterface<ChatTimeCase> {};

TEST_P(ChatTimeTest, ChatTimeIsGivenBack) {
    const ChatTimeCase& c = GetParam();
    StartAt(c.hour, c.minute);
    const int remainingBefore = Session().MinutesRemaining;
    fake.line.Take();
    Chat(c.minutes);
    const std::string sent = fake.line.Take();
    char started[6];
    std::snprintf(started, sizeof started, "%02d:%02d", c.hour, c.minute);
    EXPECT_TRUE(Contains(sent, std::string("\x1b[1;37;40mSysop CHAT active at ") + started)) << sent;
    EXPECT_TRUE(Contains(sent, std::string("\x1b[1;37;40mSysop CHAT ended at ") + c.ended)) << sent;
    EXPECT_EQ(Session().MinutesDeducted, -c.minutes);
    // The chat did not cost the caller anything.
    EXPECT_EQ(Session().MinutesRemaining, remainingBefore);
    EXPECT_EQ(Session().ChatActive, 0);
}

INSTANTIATE_TEST_SUITE_P(Clock, ChatTimeTest,
                         ::testing::Values(ChatTimeCase{13, 10, 15, "13:25"}, ChatTimeCase{23, 58, 5, "00:03"},
                                           ChatTimeCase{9, 0, 0, "09:00"}),
                         CaseNames());

TEST_F(ChatTest, CallerAndSysopTypeLinesUntilTheSysopsEscape) {
    StartAt(13, 10);
    SessionState& s = Session();
    fake.line.Send("hello\r", 1000);
    fake.keyboard.TypeText("hi there\r", 3000);
    fake.keyboard.Type(std::string("\0D", 2), 1000);  // F10 again: no second chat
    fake.line.Send("bye\r", 6000);
    Chat(1);
    const std::string sent = fake.line.output;
    EXPECT_EQ(Count(sent, "Sysop CHAT active at"), 1);
    EXPECT_EQ(CallerRowInChat(3, 1, 6), "hello ");
    EXPECT_EQ(CallerRowInChat(4, 1, 9), "hi there ");
    EXPECT_EQ(CallerRowInChat(5, 1, 4), "bye ");
    EXPECT_TRUE(Contains(sent, "\x1b[1;32;40mh"));  // echoed in light green
    EXPECT_EQ(s.ChatActive, 0);
    EXPECT_EQ(s.LocalScreenOn, -1);
}

TEST_F(ChatTest, ScreenAndInterruptedInputComeBackOnBothScreens) {
    StartAt(13, 10);
    ScreenModel callerScreen;
    AnsiInterpreter caller(callerScreen);
    PaintSampleScreen();
    caller.Feed(fake.line.Take());
    ScreenImage before{};
    before = SaveScreen();
    SessionState& s = Session();
    s.InputText = "5";
    s.CursorRow = 11;
    s.CursorColumn = 64;
    // A Press-ENTER prompt asked for no new line after its key.
    s.SkipInputNewLine = 1;
    fake.line.Send("first line\r", 1000);
    fake.line.Send("second\r", 1000);
    Chat(2);
    caller.Feed(fake.line.Take());

    ExpectSameRows(fake.console.Model(), before, "local");
    ExpectSameRows(callerScreen, before, "caller");
    EXPECT_EQ(s.InputText, "5");
    EXPECT_EQ(s.CursorRow, 11);
    EXPECT_EQ(s.CursorColumn, 64);
    EXPECT_EQ(fake.console.Model().Row(), 11);
    EXPECT_EQ(fake.console.Model().Column(), 64);
    EXPECT_EQ(callerScreen.Row(), 11);
    EXPECT_EQ(callerScreen.Column(), 64);
    EXPECT_EQ(s.SkipInputNewLine, 1);
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
}

// The chat's first line ends with a new line even when the chat interrupted
// a Press-ENTER prompt, which had asked for none.
TEST_F(ChatTest, FirstLineOfAChatFromAPromptEndsItsRow) {
    StartAt(13, 10);
    Session().SkipInputNewLine = 1;
    fake.line.Send("one\r", 1000);
    fake.line.Send("two\r", 1000);
    fake.keyboard.Type("\x1b", 5000);
    fake.keyboard.Type("\r", 1000);
    HandleSysopKey(kF10);
    EXPECT_EQ(CallerRowInChat(3, 1, 4), "one ");
    EXPECT_EQ(CallerRowInChat(4, 1, 4), "two ");
}

TEST_F(ChatTest, LocalScreenThatWasOffIsBlankedAgainAfterTheChat) {
    StartAt(13, 10);
    HandleSysopKey(kF9);
    ASSERT_EQ(Session().LocalScreenOn, 0);
    fake.line.Send("hello\r", 1000);
    Chat(1);
    EXPECT_TRUE(Contains(fake.line.output, "Sysop CHAT ended"));
    EXPECT_EQ(Session().LocalScreenOn, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
}

// A chat while the local screen is off puts back the game as it stands:
// the caller's screen and the copy the sysop sees when F9 turns it on.
TEST_F(ChatTest, ScreenOffGameComesBack) {
    StartAt(13, 10);
    HandleSysopKey(kF9);
    DisplayText("drawn while off", {.Foreground = 14, .Background = 0, .Row = 5, .Column = 3});
    fake.line.Send("hello\r", 1000);
    Chat(1);
    const std::string sent = fake.line.output;
    const size_t ended = sent.find("Sysop CHAT ended");
    ASSERT_NE(ended, std::string::npos);
    // (A colour change sends its first cell alone.)
    EXPECT_NE(sent.find("rawn while off", ended), std::string::npos) << "the caller's screen is put back";
    HandleSysopKey(kF9);
    EXPECT_EQ(ScreenRow(5, 3, 17), "drawn while off");
}

// --------------------------------------------------- the caller's bytes

// Every byte sequence a caller can send: the terminal sequences of the
// sysop's keys, NUL followed by every scan code, and a flood. Inside a chat
// (which takes any number of lines) all of it is only text.
TEST_F(ChatTest, NothingFromTheCallerReachesTheSysopKeys) {
    StartAt(13, 10);
    SessionState& s = Session();
    s.DropFileKind = 1;
    s.SysopNextFlag = " ";
    s.SecurityLevel = 20;
    s.PrinterOn = 0;
    s.PageBell = 0;
    s.CallerAlarm = 0;
    std::string bytes =
        "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[A\x1b[B\x1b[C"
        "\x1b[D\x1b[H\x1bOH\x1b[1~\x1b[[E\x1bx\x1bn\x1b\r";
    for (int scan = 0; scan < 256; ++scan) {
        bytes += '\0';
        bytes += static_cast<char>(scan);
    }
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        bytes += static_cast<char>(seed >> 16);
    }
    fake.line.Send(bytes, 1000);
    fake.keyboard.Type("\x1b", 60'000);
    fake.keyboard.Type("\r", 1000);
    fake.line.Take();
    EXPECT_EQ(RunUntilEnd([] { HandleSysopKey(kF10); }), -1);

    const std::string sent = fake.line.Take();
    EXPECT_EQ(Count(sent, "Sysop CHAT active at"), 1);
    EXPECT_FALSE(Contains(sent, "Sysop has exited"));
    EXPECT_EQ(fake.shell.runs, 0);
    EXPECT_EQ(s.MinutesDeducted, -1);  // only the chat's own minute
    EXPECT_EQ(s.SecurityLevel, 20);
    EXPECT_EQ(s.PrinterOn, 0);
    EXPECT_EQ(s.PageBell, 0);
    EXPECT_EQ(s.CallerAlarm, 0);
    EXPECT_EQ(s.SysopNextFlag, " ");
    EXPECT_EQ(s.StatusHelpShown, 0);
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_FALSE(fake.line.HasReadyByte()) << "the chat did not read all of it";
}

// ------------------------------------------------ the 30-second refresh

// The status display comes back on every second that is a multiple of 30,
// once in that second, whoever put the help display up.
TEST_F(SupervisionTest, StatusDisplayIsRedrawnEveryThirtySeconds) {
    SessionState& s = Session();
    fake.clock.Set(1993, 12, 21, 13, 5, 24);
    StartSteadyClock();
    s.LastKeyTime = SecondsSinceMidnight();
    const auto wait = [](int seconds) {
        GetInput({.TimeoutSecs = seconds, .EchoForeground = 10, .PromptForeground = 11, .Echo = false});
    };

    HandleSysopKey(kHome);
    wait(3);  // to 13:05:28
    EXPECT_EQ(s.StatusHelpShown, 1);
    wait(3);  // past 13:05:30
    EXPECT_EQ(s.StatusHelpShown, 0);
    EXPECT_EQ(ScreenRow(25, 75, 79), "13:05");

    // HOME within the refresh second itself: the help stays for that second
    // and the next 29.
    fake.clock.Set(1993, 12, 21, 13, 5, 59);
    StartSteadyClock();
    fake.keyboard.Type(std::string("\0G", 2), 1200);  // 13:06:00.2
    fake.keyboard.Type(std::string("\0;", 2), 400);   // F1 at 13:06:00.6: no action
    wait(28);                                         // to 13:06:28
    EXPECT_EQ(s.StatusHelpShown, 1);
    wait(3);  // past 13:06:30
    EXPECT_EQ(s.StatusHelpShown, 0);
    EXPECT_EQ(ScreenRow(25, 75, 79), "13:06");
}

}  // namespace
}  // namespace kestrel::testing
