// SPDX-License-Identifier: GPL-2.0-or-later
// F5 on a sysop's console that is a terminal multiplexer's pane running a
// program of its own (`sleep infinity`, so that the pane stays for the door):
// the console belongs to the pane's session, so the shell cannot make it its
// controlling terminal. The shell still gets job control and Ctrl-C, and
// the pane's own program never sees the sysop's keys as signals.
#include <csignal>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

TEST(ConsoleShell, CtrlCReachesTheJob) {
    PtyHarness door;
    door.WriteFile("DOOR.SYS", CallerDoorSys());
    WriteDoorSetup(door, "DOOR.SYS");
    door.UsePlainSysopShell();
    const pid_t pane = door.GiveConsoleToProgram({"/bin/sleep", "infinity"});
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[1;1R");
    ASSERT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();

    door.WriteConsole("\x1b[15~");  // F5
    ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    // Each job says when it runs: it is the terminal's foreground job by then.
    door.WriteConsole("sh -c 'echo int-ready; exec sleep 60'\r");
    ASSERT_TRUE(door.ReadConsoleUntil("int-ready\r\n", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("\x03");  // Ctrl-C: the job ends, the shell prompts again
    ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    EXPECT_TRUE(Running(pane)) << "Ctrl-C reached the pane's program";
    // Job control: a job stopped, then ended from the shell.
    door.WriteConsole("sh -c 'echo stop-ready; exec sleep 60'\r");
    ASSERT_TRUE(door.ReadConsoleUntil("stop-ready\r\n", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole("\x1a");  // Ctrl-Z
    ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    const size_t beforeKill = door.ConsoleOutput().size();
    door.WriteConsole("kill -KILL %1\r");
    ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    // The shell reports the ended job once it has reaped it, at one of the
    // prompts after the kill: Enter until it has.
    for (int enter = 0; enter < 20 && door.ConsoleOutput().find("Killed", beforeKill) == std::string::npos; ++enter) {
        door.WriteConsole("\r");
        ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    }
    EXPECT_NE(door.ConsoleOutput().find("Killed", beforeKill), std::string::npos) << door.ConsoleOutput();
    door.WriteConsole("exit\r");
    ASSERT_TRUE(door.ReadCallerUntil("I'm back. Thanks for waiting!", kTimeoutMs)) << door.ConsoleOutput();
    EXPECT_TRUE(Running(pane));

    // The door has its console back: its keys work again.
    door.WriteConsole("\x1b[19~");  // F8
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_TRUE(Running(pane));
}

}  // namespace
}  // namespace kestrel::testing
