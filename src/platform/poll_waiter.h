// The door's only blocking point: poll() on the sysop's keyboard, the
// caller's line and the signal wake-up pipe, until something arrives or the
// time-out passes. An idle door sleeps here and costs no CPU.
#pragma once

#include "platform/platform.h"

namespace kestrel {

class PollWaiter final : public Waiter {
public:
    // Any of the three may be null.
    PollWaiter(LocalConsole* console, Keyboard* keyboard, SerialPort* line)
        : console_(console), keyboard_(keyboard), line_(line) {}

    void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) override;

private:
    LocalConsole* console_;
    Keyboard* keyboard_;
    SerialPort* line_;
    int deadKeyboardFd_ = -1;  // reported a hang-up; polling it again would spin
};

}  // namespace kestrel
