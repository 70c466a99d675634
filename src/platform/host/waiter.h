// SPDX-License-Identifier: GPL-2.0-or-later
// The door's one way to block: until input, a hang-up or a time-out.
#pragma once

namespace kestrel {

// The lock waited for in the kernel, so that it is had the moment its
// holder lets go; a timer ends the wait after timeoutMs.
int BlockOnLock(int fd, int operation, int timeoutMs);

class Waiter {
public:
    virtual ~Waiter() = default;
    // Presents the console, then blocks until the keyboard has a byte, the
    // line has data (when wantLineData) or hangs up, a hang-up signal
    // arrives, or timeoutMs passes (negative: no limit).
    virtual void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) = 0;
    // Blocks until flock(fd, operation) is granted (0), a signal arrives or
    // timeoutMs passes (EINTR), or the lock fails (its errno).
    virtual int WaitForLock(int fd, int operation, int timeoutMs) { return BlockOnLock(fd, operation, timeoutMs); }
};

// A wait that returns at once.
class NoWait final : public Waiter {
public:
    void Wait(int, bool, bool) override {}
};

// The installed platform's waiter, or null before one is installed.
Waiter* InstalledWaiter();

}  // namespace kestrel
