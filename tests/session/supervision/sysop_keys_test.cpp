// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_keys.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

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
        Session().Caller.SysopNextFlag.clear();
        Session().DropFileKind = static_cast<int16_t>(c.kind);
        for (int32_t key : c.keys) HandleSysopKey(key);
        EXPECT_EQ(Session().Caller.SysopNextFlag, c.flag) << c.kind << " " << c.keys.size();
        if (!c.flag.empty()) {
            EXPECT_EQ(ScreenRow(24, 74, 74), c.flag);
            EXPECT_EQ(AttrAt(24, 74), 0xF0);
        }
    }
}

TEST_F(SupervisionTest, FlagKeysShowTheHelpWithTheNewSetting) {
    struct Case {
        int32_t key;
        int16_t CallerRecord::*flag;
        int column;
    };
    for (const Case& c : {Case{kF3, &CallerRecord::PrinterOn, 12}, Case{kF4, &CallerRecord::PageBell, 24},
                          Case{kF7, &CallerRecord::CallerAlarm, 47}}) {
        SessionState& s = Session();
        s.Caller.*c.flag = 0;
        HandleSysopKey(c.key);
        EXPECT_EQ(s.Caller.*c.flag, -1);
        EXPECT_EQ(s.StatusHelpShown, 1);
        EXPECT_EQ(ScreenRow(25, c.column - 1, c.column + 1), "[Y]");
        // Pressed again while the help is up: the help stays, with N.
        HandleSysopKey(c.key);
        EXPECT_EQ(s.Caller.*c.flag, 0);
        EXPECT_EQ(s.StatusHelpShown, 1);
        EXPECT_EQ(ScreenRow(25, c.column - 1, c.column + 1), "[N]");
        s.Caller.*c.flag = 1;  // any other value counts as off
        HandleSysopKey(c.key);
        EXPECT_EQ(s.Caller.*c.flag, -1);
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
    EXPECT_EQ(Session().Caller.MinutesDeducted, copy.Caller.MinutesDeducted);
    EXPECT_EQ(Session().Caller.SecurityLevel, copy.Caller.SecurityLevel);
    EXPECT_EQ(fake.shell.runs, 0);
}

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
