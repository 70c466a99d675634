// SPDX-License-Identifier: GPL-2.0-or-later
// Every wait of the door blocks: the input loop and the prompts, the pager,
// the chat, the pauses and the error report's delay wake only when
// something falls due, and never return without time passing while nothing
// is ready.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "session/input/input.h"
#include "session/prompts/prompts.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "session/supervision/sysop_keys.h"
#include "platform/terminal/pc_keys.h"
#include "support/input_helpers.h"

namespace kestrel::testing {
namespace {

// Counts the waits of the fake waiter it wraps, by simulated second, and
// notes when each one ended.
class CountingWaiter final : public Waiter {
public:
    CountingWaiter(Waiter& inner, Clock& clock) : inner_(inner), clock_(clock) {}
    void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) override {
        const int64_t before = clock_.MonotonicMs();
        inner_.Wait(timeoutMs, wantKeyboard, wantLineData);
        const int64_t after = clock_.MonotonicMs();
        ++waits;
        if (after == before) ++instant;
        ++perSecond[after / 1000];
        endsMs.push_back(after);
    }
    int Busiest() const {
        int most = 0;
        for (const auto& [second, count] : perSecond) most = std::max(most, count);
        return most;
    }

    int waits = 0;
    int instant = 0;  // returned without the clock moving
    std::map<int64_t, int> perSecond;
    std::vector<int64_t> endsMs;

private:
    Waiter& inner_;
    Clock& clock_;
};

struct WaitCase {
    const char* name;
    std::function<void(DoorTest&, FakePlatform&)> run;
    int64_t atLeastMs;  // how long the wait lasts in simulated time
    const char* sent;   // the caller saw this, so the wait was the one meant
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitWakeupsTest : public WaitingDoorTest, public ::testing::WithParamInterface<WaitCase> {};

constexpr const char* kF10 = "\0D";

TEST_P(WaitWakeupsTest, Blocks) {
    UseRemoteAnsiCaller();
    Session().InactivityTimeoutSecs = 120;
    CountingWaiter counter(fake.waiter, fake.clock);
    fake.services.waiter = &counter;
    fake.Install();

    const int64_t start = fake.clock.MonotonicMs();
    RunUntilEnd([&] { GetParam().run(*this, fake); });
    const int64_t elapsedMs = fake.clock.MonotonicMs() - start;

    EXPECT_GE(elapsedMs, GetParam().atLeastMs);
    EXPECT_NE(fake.line.output.find(GetParam().sent), std::string::npos) << fake.line.output;
    EXPECT_LE(counter.Busiest(), 1) << "wake-ups in the busiest simulated second";
    // A wait ends only when something falls due (the status refresh every
    // 30 seconds, a re-open, a time limit, a key): far fewer than one a second.
    EXPECT_LE(counter.waits, elapsedMs / 5000 + 1);
    EXPECT_EQ(counter.instant, 0) << "waits that returned at once";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitWakeupsTest,
    ::testing::Values(
        WaitCase{"ClubPromptUntilItsTimeLimit",
                 [](DoorTest&, FakePlatform&) {
                     const InputResult typed = GetInput({.MaxLength = 2,
                                                         .TimeoutSecs = 60,
                                                         .EchoForeground = 9,
                                                         .PromptForeground = 0,
                                                         .PromptBackground = 22,
                                                         .Row = 22,
                                                         .Column = 46});
                     EXPECT_TRUE(typed.TimedOut);
                 },
                 60'000, "\x1b[22;46f"},
        WaitCase{"PressEnterUntilIdleLimit", [](DoorTest&, FakePlatform&) { PressEnterPrompt(); }, 120'000,
                 "to Continue"},
        WaitCase{"PagerPromptUntilTheIdleLimit",
                 [](DoorTest&, FakePlatform&) {
                     std::string text;
                     for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r\n";
                     std::ofstream(std::filesystem::current_path() / "LONG.TXT", std::ios::binary) << text;
                     ShowTextFile("LONG.TXT", 1, 1);
                 },
                 120'000, "to Exit"},
        WaitCase{"SysopChatWithNobodyTyping",
                 [](DoorTest&, FakePlatform& f) {
                     f.keyboard.Type("\x1b", 90'000);  // the sysop ends the chat
                     f.keyboard.Type("\r", 1'000);     // and the Press-ENTER prompt after it
                     HandleSysopKey(ExtendedKeyCode(scan::kF10));
                 },
                 91'000, "Sysop CHAT ended"},
        WaitCase{"ChatStartedFromTheInputLoop",
                 [](DoorTest&, FakePlatform& f) {
                     f.keyboard.Type(std::string(kF10, 2), 5'000);
                     f.keyboard.Type("\x1b", 30'000);
                     f.keyboard.Type("\r", 1'000);
                     GetInput({.MaxLength = 1, .TimeoutSecs = 60, .EchoForeground = 9, .PromptForeground = 0});
                 },
                 60'000, "Sysop CHAT ended"},
        WaitCase{"PauseOfTenSeconds", [](DoorTest&, FakePlatform&) { Pause(10); }, 9'890, ""},
        WaitCase{"FatalErrorReport",
                 [](DoorTest&, FakePlatform&) { ReportFatalError(ErrorCode::FileNotFound, ErrorPlace::DoorSys); },
                 2'000, ""}),
    [](const ::testing::TestParamInfo<WaitCase>& tested) { return std::string(tested.param.name); });

struct DueCase {
    const char* name;
    bool reopensIdleLine;  // a remote caller on a line (else a local connection)
    int inactivitySecs;
    int promptLimitSecs;
    int64_t keyAtMs;               // -1: no key
    std::vector<int64_t> wakesMs;  // the first waits end here, after the start at 13:05:09.000
};

void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class WakeWhenDueTest : public WaitingDoorTest, public ::testing::WithParamInterface<DueCase> {};

// An idle prompt sleeps from one due moment to the next, each on the whole
// second it falls on: the status refresh on the half minute, the prompt's
// time limit, the keyboard time-out and the seconds of the idle re-open.
TEST_P(WakeWhenDueTest, OnlyWhenDue) {
    const DueCase& c = GetParam();
    UseRemoteAnsiCaller();
    if (!c.reopensIdleLine) Session().Caller.ConnectBaud = "LOCAL";
    Session().InactivityTimeoutSecs = static_cast<int16_t>(c.inactivitySecs);
    CountingWaiter counter(fake.waiter, fake.clock);
    fake.services.waiter = &counter;
    fake.Install();
    if (c.keyAtMs >= 0) fake.line.Send("x", c.keyAtMs);

    const int64_t start = fake.clock.MonotonicMs();
    RunUntilEnd([&] {
        GetInput({.MaxLength = 1, .TimeoutSecs = c.promptLimitSecs, .EchoForeground = 9, .PromptForeground = 0});
    });
    std::vector<int64_t> wakes;
    for (int64_t at : counter.endsMs) wakes.push_back(at - start);
    wakes.resize(std::min(wakes.size(), c.wakesMs.size()));
    EXPECT_EQ(wakes, c.wakesMs);
}

INSTANTIATE_TEST_SUITE_P(
    Dues, WakeWhenDueTest,
    // The first refresh is on the half minute (nothing has been drawn in that
    // minute); after it, only the minute changes what the status line shows.
    ::testing::Values(
        DueCase{
            "StatusRefreshWhenTheMinuteChanges", false, 600, 0, 200'000, {21'000, 51'000, 111'000, 171'000, 200'000}},
        DueCase{"PromptTimeLimit", false, 300, 15, -1, {16'000}},
        DueCase{"KeyboardTimeOut", false, 60, 0, -1, {21'000, 51'000, 61'000}},
        // Re-opens at idle 50, 51, 53 and 55: each pass inside the
        // window re-opens at once, spaced by the pause of 1978 ms.
        DueCase{"IdlePortReopen", true, 300, 0, 58'000, {21'000, 50'000, 51'978, 53'956, 55'934, 57'912, 58'000}}),
    [](const ::testing::TestParamInfo<DueCase>& tested) { return std::string(tested.param.name); });

// The status line's clock moves on while nobody types, minute by minute.
TEST_F(WaitingDoorTest, IdlePromptKeepsTheStatusClockCurrent) {
    UseRemoteAnsiCaller();
    Session().Caller.ConnectBaud = "LOCAL";
    fake.line.Send("x", 200'000);  // 13:08:29
    GetInput({.MaxLength = 1, .EchoForeground = 9, .PromptForeground = 0});
    EXPECT_EQ(ScreenRow(25, 75, 79), "13:08");
}

// The key help that HOME shows gives way to the status line at the next
// half minute: the refresh skips only half minutes that would draw the same
// rows again, and this one draws the status line back, so it wakes the door.
TEST_F(WaitingDoorTest, HalfMinuteRefreshReplacesTheKeyHelp) {
    UseRemoteAnsiCaller();
    Session().Caller.ConnectBaud = "LOCAL";
    CountingWaiter counter(fake.waiter, fake.clock);
    fake.services.waiter = &counter;
    fake.Install();
    fake.keyboard.Type(std::string("\0G", 2), 61'000);  // HOME at 13:06:10
    fake.line.Send("x", 85'000);                        // 13:06:34
    const int64_t start = fake.clock.MonotonicMs();
    GetInput({.MaxLength = 1, .EchoForeground = 9, .PromptForeground = 0});
    std::vector<int64_t> wakes;
    for (int64_t at : counter.endsMs) wakes.push_back(at - start);
    EXPECT_NE(std::find(wakes.begin(), wakes.end(), 81'000), wakes.end());
    EXPECT_EQ(Session().StatusHelpShown, 0);
    EXPECT_EQ(ScreenRow(25, 60, 68), "HOME=Help");
}

// A burst of keys is taken pass by pass without waiting in between.
TEST_F(WaitingDoorTest, BurstOfCallerKeysNeedsNoWaits) {
    UseRemoteAnsiCaller();
    Session().Caller.ConnectBaud = "LOCAL";
    fake.line.Send("hello world\r", 3'000);
    const int before = fake.waiter.waits;
    const InputResult typed = GetInput({.EchoForeground = 10, .PromptForeground = 11});
    EXPECT_EQ(typed.Text, "hello world");
    // Three seconds of waiting for the first key; none after it.
    EXPECT_LE(fake.waiter.waits - before, 4);
}

}  // namespace
}  // namespace kestrel::testing
