// SPDX-License-Identifier: GPL-2.0-or-later
// The door's only blocking point: poll() on the sysop's keyboard, the
// caller's line and the signal wake-up pipe, until something arrives or the
// time-out passes. An idle door sleeps here and costs no CPU.
//
// The local screen is brought up to date here too, just before the door
// sleeps. While keys keep coming (a caller typing fast, a paste) the redraw
// waits a few milliseconds for the next one, so that echoing a key costs
// the door little more than the key itself; the screen is never more than
// kMaxStaleMs behind.
#pragma once

#include <cstdint>
#include <poll.h>

#include "platform/host/clock.h"
#include "platform/screen/console.h"
#include "platform/host/waiter.h"
#include "platform/line/caller_line.h"
#include "platform/terminal/keyboard.h"

namespace kestrel {

class PollWaiter final : public Waiter {
public:
    // How long a changed screen waits for a following key before it is drawn.
    static constexpr int kSettleMs = 4;
    // A changed screen is drawn at the latest this long after the last draw.
    static constexpr int kMaxStaleMs = 40;

    // Any of the three may be null; without a clock the system's monotonic
    // clock is used.
    PollWaiter(LocalConsole* console, Keyboard* keyboard, CallerLine* line, Clock* clock = nullptr)
        : console_(console), keyboard_(keyboard), line_(line), clock_(clock) {}

    void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) override;

private:
    // What the sysop's screen shows: the cells and the cursor.
    struct Picture {
        ScreenImage cells{};
        int row = 0;
        int column = 0;
        bool cursorVisible = false;
        bool operator==(const Picture&) const = default;
    };
    Picture Current() const;
    int64_t NowMs() const;
    void Present();
    void NoteRevents(const pollfd* fds, int keyboardIndex, int lineIndex, bool wantKeyboard, bool wantLineData);

    LocalConsole* console_;
    Keyboard* keyboard_;
    CallerLine* line_;
    Clock* clock_;
    int deadKeyboardFd_ = -1;  // reported a hang-up; polling it again would spin
    bool presentedOnce_ = false;
    Picture presented_;  // as last drawn
    int64_t presentedAtMs_ = 0;
    bool wokenByInput_ = false;  // the last poll ended with a key or line data
};

}  // namespace kestrel
