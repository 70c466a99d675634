// SPDX-License-Identifier: GPL-2.0-or-later
// The real kestrel-golf binary playing the game on pseudo-terminals: a local
// game at the sysop's console, and a caller on a UART line from DOOR.SYS.
// The dice are real here, so the caller answers whatever the door asks.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

struct WallClock {
    std::string date;  // mm-dd-yyyy
    int minuteOfDay;
};

WallClock Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char date[16];
    std::strftime(date, sizeof date, "%m-%d-%Y", &local);
    return {date, local.tm_hour * 60 + local.tm_min};
}

class GameOnPty : public ::testing::Test {
protected:
    // Today's play log already started, so the first round does not wait
    // for a new-day restart.
    void StartTodaysLog(const std::string& userName) {
        door.WriteFile("KESTRL.USR", "\"" + Now().date + "\",\"" + userName + "\",0\r\n");
    }

    int AwaitCaller(const std::vector<std::string>& texts, size_t& from, int timeoutMs = kTimeoutMs) {
        return door.AwaitCallerAny(texts, from, timeoutMs);
    }

    PtyHarness door;
};

TEST_F(GameOnPty, ALocalGameReachesTheFirstTeeAndQuits) {
    StartTodaysLog("SysOp");
    door.Start({"LOCAL"});
    ASSERT_TRUE(door.ReadConsoleUntil("Presents", kTimeoutMs)) << door.ConsoleOutput();
    ASSERT_TRUE(door.ReadConsoleUntil("Continue", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("\r");
    ASSERT_TRUE(door.ReadConsoleUntil("instructions ?", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("n");
    ASSERT_TRUE(door.ReadConsoleUntil("394 Yards", kTimeoutMs)) << door.ConsoleOutput();
    ASSERT_TRUE(door.ReadConsoleUntil("Select club >", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("q\r");
    ASSERT_TRUE(door.ReadConsoleUntil("Supported by", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("\r");
    EXPECT_TRUE(door.ReadConsoleUntil("Returning you to DOS", kTimeoutMs)) << door.ConsoleOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);

    // No hole finished: nothing logged, the new board keeps the sysop's
    // place at 99 under a date no round has.
    EXPECT_EQ(door.ReadFile("KESTRL.USR"), "\"" + Now().date + "\",\"SysOp\",0\r\n");
    EXPECT_EQ(door.ReadFile("KESTRL.SCR"), "\"00-00-0000\"\r\n\"SysOp\"\r\n\" 99\"\r\n");
}

// The switches are whole arguments: "fd" inside a directory's name selects
// no caller line, and the local game shows on the sysop's terminal.
TEST_F(GameOnPty, FdInsideAPathIsNoSwitch) {
    StartTodaysLog("SysOp");
    std::filesystem::create_directory(door.WorkDir() + "/fdoors");
    door.WriteFile("fdoors/KESTRL.CFG", "/bbs/node1/DOOR.SYS\r\nTest BBS\r\nSam\r\nMarlowe\r\n0\r\n3\r\nKESTRLB\r\n");
    door.Start({door.WorkDir() + "/fdoors/KESTRL.CFG", "LOCAL"});
    ASSERT_TRUE(door.ReadConsoleUntil("Presents", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("\x1b[19~");  // F8 from an xterm: the game ends at once
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

TEST_F(GameOnPty, ACallerPlaysAHoleQuitsAndDoorSysComesBackWithTheTimeUsed) {
    door.WriteFile("DOOR.SYS", CallerDoorSys("JANE ROE", "\r\n"));
    door.WriteFile("KESTRL.CFG", door.WorkDir() + "/DOOR.SYS\r\nTest BBS\r\nSam\r\nMarlowe\r\n0\r\n3\r\nKESTRLB\r\n");
    StartTodaysLog("JANE ROE");
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    const WallClock before = Now();
    door.Start({"KESTRL.CFG"});

    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[1;1R");
    ASSERT_TRUE(door.ReadCallerUntil("Continue", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    ASSERT_TRUE(door.ReadCallerUntil("instructions ?", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("n");
    ASSERT_TRUE(door.ReadCallerUntil("Select club >", kTimeoutMs)) << door.CallerOutput();

    // Nine irons until the ball is on the green, then putts of strength 4
    // (never too strong) until it drops.
    size_t from = door.CallerOutput().size();
    int shots = 0;
    int putts = 0;
    door.WriteCaller("9I");
    for (;;) {
        const int seen = AwaitCaller({"Yards to the green!", "Putter Selection", "You have the honor on hole"}, from);
        ASSERT_GE(seen, 0) << "the hole stalled:\n" << door.CallerOutput().substr(from);
        if (seen == 2) break;
        ASSERT_LT(shots + putts, 40) << "the hole never ends";
        if (seen == 0) {
            ++shots;
            door.WriteCaller("9I");
        } else {
            ++putts;
            door.WriteCaller("4");
        }
    }
    EXPECT_GE(putts, 1);
    door.WriteCaller("Q\r");
    ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER> to continue:", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    const WallClock after = Now();

    // The finished hole counts as a round, logged with the day it ended on
    // (the next one when the clock passed midnight during the game).
    const auto logWithRoundOn = [&](const std::string& day) {
        return "\"" + before.date + "\",\"JANE ROE\",0\r\n\"" + day + "\",\"JANE ROE\",1\r\n";
    };
    const std::string log = door.ReadFile("KESTRL.USR");
    EXPECT_TRUE(log == logWithRoundOn(before.date) || log == logWithRoundOn(after.date)) << log;
    // DOOR.SYS back with the minutes left after the minutes spent in the door.
    const std::string written = door.ReadFile("DOOR.SYS");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = written.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(written.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 19u) << written;
    // Line 18 holds the seconds left, line 19 the minutes: they agree.
    const int minutesLeft = std::stoi(lines[18]);
    EXPECT_EQ(lines[17], std::to_string(60 * minutesLeft)) << written;
    const int spent = (after.minuteOfDay - before.minuteOfDay + 1440) % 1440;
    EXPECT_LE(minutesLeft, 60);
    EXPECT_GE(minutesLeft, 60 - spent);
    EXPECT_NE(written.find("\r\nJANE ROE\r\n"), std::string::npos);
}

// A caller whose terminal never answers the cursor query: with the drop
// file's ANSI graphics flag the game plays on in ANSI; without it the caller
// is told in plain text that the game needs ANSI and goes back to the BBS
// through the normal end, DOOR.SYS written back.
struct SilentTerminalCase {
    const char* name;
    const char* graphics;  // DOOR.SYS line 20
    bool plays;
};
void PrintTo(const SilentTerminalCase& c, std::ostream* out) { *out << c.name; }

class SilentTerminalOnPty : public GameOnPty, public ::testing::WithParamInterface<SilentTerminalCase> {};

TEST_P(SilentTerminalOnPty, GoesByTheDropFile) {
    std::string doorSys = CallerDoorSys("JANE ROE", "\r\n");
    doorSys.replace(doorSys.find("\r\nGR\r\n"), 6, std::string("\r\n") + GetParam().graphics + "\r\n");
    door.WriteFile("DOOR.SYS", doorSys);
    const std::filesystem::path dropFile = std::filesystem::path(door.WorkDir()) / "DOOR.SYS";
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(dropFile, anHourAgo);
    door.WriteFile("KESTRL.CFG", door.WorkDir() + "/DOOR.SYS\r\nTest BBS\r\nSam\r\nMarlowe\r\n0\r\n3\r\nKESTRLB\r\n");
    StartTodaysLog("JANE ROE");
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    if (GetParam().plays) {
        ASSERT_TRUE(door.ReadCallerUntil("Continue", kTimeoutMs)) << door.CallerOutput();
        EXPECT_NE(door.CallerOutput().find("\x1b[2;31f"), std::string::npos);  // the title, positioned
        door.CloseCaller();
    } else {
        ASSERT_TRUE(door.ReadCallerUntil("Sorry, this game needs an ANSI terminal.", kTimeoutMs))
            << door.CallerOutput();
        EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    }
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(door.ReadFile("DOOR.SYS").substr(0, 7), "COM1:\r\n");
    EXPECT_GT(std::filesystem::last_write_time(dropFile), anHourAgo);  // written back
}

INSTANTIATE_TEST_SUITE_P(Terminals, SilentTerminalOnPty,
                         ::testing::Values(SilentTerminalCase{"AnsiByTheDropFile", "GR", true},
                                           SilentTerminalCase{"NoAnsiAnywhere", "NG", false}),
                         [](const ::testing::TestParamInfo<SilentTerminalCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestrel::testing
