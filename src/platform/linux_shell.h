// F5: the sysop's shell ($SHELL, else /bin/sh) on the local terminal in its
// normal mode; the door waits for it, then takes the terminal back.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/shell.h"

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
