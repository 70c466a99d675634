// SPDX-License-Identifier: GPL-2.0-or-later
// F5: the sysop's shell ($SHELL, else /bin/sh) on the local terminal in its
// normal mode; the door waits for it, then takes the terminal back. A shell
// on a terminal that is not the door's controlling terminal runs in a
// session of its own with that terminal as its controlling terminal; where
// another session holds the terminal (a multiplexer's pane with a program
// of its own), the shell gets a pseudo-terminal of its own that the door
// joins to the console, so that it has job control and Ctrl-C either way.
#pragma once

#include "platform/screen/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/host/shell.h"

namespace kestrel {

class LinuxShell final : public ShellRunner {
public:
    // terminalFd: the sysop's terminal, or -1 when there is none (then no
    // shell runs: the only other terminal would be the caller's).
    // controlling: whether it is the door's controlling terminal.
    LinuxShell(int terminalFd, bool controlling, Keyboard* keyboard, LocalConsole* console)
        : fd_(terminalFd), controlling_(controlling), keyboard_(keyboard), console_(console) {}

    void Run() override;

private:
    int fd_;
    bool controlling_;
    Keyboard* keyboard_;
    LocalConsole* console_;
};

// The program to run: $SHELL when set, else /bin/sh.
const char* ShellProgram();

}  // namespace kestrel
