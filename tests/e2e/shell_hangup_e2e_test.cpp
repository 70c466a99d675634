// SPDX-License-Identifier: GPL-2.0-or-later
// The caller hangs up, or the BBS sends SIGHUP or SIGTERM, while the sysop
// is in the shell (F5): the shell ends, the door ends as after a lost
// carrier, and nothing the shell started is left, neither a job in the
// background nor one that lost its parent; nor is anything left when the
// sysop leaves the shell with a job still running. On each kind of console: the
// door's controlling terminal (a UART caller), a terminal of its own (a
// caller on standard I/O), a multiplexer's pane that another program holds.
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

enum class Console { Controlling, OwnTerminal, Pane };
enum class Ending { CallerHangsUp, Sighup, Sigterm, SysopLeaves };

struct ShellEndCase {
    const char* name;
    Console console;
    Ending ending;
};

void PrintTo(const ShellEndCase& c, std::ostream* out) { *out << c.name; }

bool Gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The process ids in a file the shell wrote.
std::vector<pid_t> PidsIn(const std::string& text) {
    std::istringstream in(text);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
}

class ShellEnd : public ::testing::TestWithParam<ShellEndCase> {};

TEST_P(ShellEnd, NothingOfItStays) {
    const ShellEndCase& c = GetParam();
    PtyHarness door;
    door.WriteFile("DOOR.SYS", CallerDoorSys());
    WriteDoorSetup(door, "DOOR.SYS");
    door.UsePlainSysopShell();
    pid_t pane = -1;
    if (c.console == Console::Pane) pane = door.GiveConsoleToProgram({"/bin/sleep", "infinity"});
    if (c.console == Console::Controlling) {
        door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
        door.Start({"KESTRL.CFG"});
    } else {
        door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    }
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[1;1R");
    ASSERT_TRUE(door.ReadCallerUntil("ENTER", kTimeoutMs)) << door.CallerOutput();

    door.WriteConsole("\x1b[15~");  // F5
    ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    // A job in the background, one deaf to the hang-up, and one whose
    // parent has ended; the shell says so once all run (the echoed command
    // reads otherwise).
    door.WriteConsole(
        "sleep 300 & j=$!; (trap '' HUP; exec sleep 302) & k=$!; (sleep 301 & echo $! > orphan.pid); "
        "echo $$ $j $k > shell.pid; echo jo''bs-running\n");
    ASSERT_TRUE(door.ReadConsoleUntil("jobs-running", kTimeoutMs)) << door.ConsoleOutput();
    std::vector<pid_t> pids = PidsIn(door.ReadFile("shell.pid") + " " + door.ReadFile("orphan.pid"));
    ASSERT_EQ(pids.size(), 4u) << door.ReadFile("shell.pid") << door.ReadFile("orphan.pid");
    for (const pid_t pid : pids) ASSERT_FALSE(Gone(pid)) << pid;

    switch (c.ending) {
    case Ending::CallerHangsUp: door.CloseCaller(); break;
    case Ending::Sighup: kill(door.Pid(), SIGHUP); break;
    case Ending::Sigterm: kill(door.Pid(), SIGTERM); break;
    case Ending::SysopLeaves: door.WriteConsole("exit\n"); break;
    }
    if (c.ending == Ending::SysopLeaves) {
        // The game goes on; the shell's jobs are gone already.
        ASSERT_TRUE(door.ReadCallerUntil("I'm back. Thanks for waiting!", kTimeoutMs)) << door.CallerOutput();
        for (const pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << "process " << pid << " of the shell outlived it";
        door.WriteConsole("\x1b[19~");  // F8
        EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    } else {
        EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost ...", kTimeoutMs)) << door.ConsoleOutput();
    }
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(Gone(pid)) << "process " << pid << " of the shell outlived the door";
        if (!Gone(pid)) kill(pid, SIGKILL);  // not left on the machine after a failure
    }
    EXPECT_NE(door.ReadFile("DOOR.SYS"), "") << "the drop file was not written back whole";
    if (pane > 0) {
        EXPECT_EQ(waitpid(pane, nullptr, WNOHANG), 0) << "the pane's own program was ended";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ShellEnd,
    ::testing::Values(ShellEndCase{"ControllingHangUp", Console::Controlling, Ending::CallerHangsUp},
                      ShellEndCase{"ControllingSighup", Console::Controlling, Ending::Sighup},
                      ShellEndCase{"ControllingSigterm", Console::Controlling, Ending::Sigterm},
                      ShellEndCase{"OwnTerminalHangUp", Console::OwnTerminal, Ending::CallerHangsUp},
                      ShellEndCase{"OwnTerminalSighup", Console::OwnTerminal, Ending::Sighup},
                      ShellEndCase{"OwnTerminalSigterm", Console::OwnTerminal, Ending::Sigterm},
                      ShellEndCase{"PaneHangUp", Console::Pane, Ending::CallerHangsUp},
                      ShellEndCase{"PaneSighup", Console::Pane, Ending::Sighup},
                      ShellEndCase{"PaneSigterm", Console::Pane, Ending::Sigterm},
                      ShellEndCase{"ControllingLeft", Console::Controlling, Ending::SysopLeaves},
                      ShellEndCase{"OwnTerminalLeft", Console::OwnTerminal, Ending::SysopLeaves},
                      ShellEndCase{"PaneLeft", Console::Pane, Ending::SysopLeaves}),
    [](const ::testing::TestParamInfo<ShellEndCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestrel::testing
