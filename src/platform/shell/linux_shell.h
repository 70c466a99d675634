// SPDX-License-Identifier: GPL-2.0-or-later
// F5: the sysop's shell ($SHELL, else /bin/sh) on the local terminal in its
// normal mode; the door waits for it, then takes the terminal back. A shell
// on a terminal that is not the door's controlling terminal runs in a
// session of its own with that terminal as its controlling terminal; where
// another session holds the terminal (a multiplexer's pane with a program
// of its own), the shell gets a pseudo-terminal of its own that the door
// joins to the console, so that it has job control and Ctrl-C either way.
// The caller's hang-up and the door's SIGHUP and SIGTERM end the shell and
// everything it started.
#pragma once

#include "platform/line/caller_line.h"
#include "platform/screen/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/shell/shell.h"

namespace kestrel {

class LinuxShell final : public ShellRunner {
public:
    // terminalFd: the sysop's terminal, or -1 when there is none (then no
    // shell runs: the only other terminal would be the caller's).
    // controlling: whether it is the door's controlling terminal. line: the
    // caller's line, whose hang-up ends the shell (null: none).
    LinuxShell(int terminalFd, bool controlling, Keyboard* keyboard, LocalConsole* console, CallerLine* line = nullptr)
        : fd_(terminalFd), controlling_(controlling), keyboard_(keyboard), console_(console), line_(line) {}

    // Returns when the sysop leaves the shell, or at once when the caller
    // hangs up or the door gets SIGHUP or SIGTERM: the shell and every
    // process it started are then hung up and, after a short grace, killed.
    void Run() override;

private:
    int fd_;
    bool controlling_;
    Keyboard* keyboard_;
    LocalConsole* console_;
    CallerLine* line_;
};

// The program to run: $SHELL when set, else /bin/sh.
const char* ShellProgram();

}  // namespace kestrel
