// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wait/poll_waiter.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

#include "platform/host/poll_readiness.h"
#include "platform/host/signals.h"
#include "platform/host/clock.h"

namespace kestrel {

namespace {
constexpr short kHangup = kPollHangup;

void DrainWakePipe(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}
}  // namespace

PollWaiter::Picture PollWaiter::Current() const {
    const ScreenModel& screen = console_->Model();
    return Picture{screen.Image(), screen.Row(), screen.Column(), screen.CursorVisible()};
}

int64_t PollWaiter::NowMs() const { return clock_ ? clock_->MonotonicMs() : SteadyMs(); }

void PollWaiter::Present() {
    console_->Present();
    presented_ = Current();
    presentedOnce_ = true;
    presentedAtMs_ = NowMs();
}

void PollWaiter::Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) {
    // What the kit held back goes out before the door waits for anything.
    if (line_) line_->ComFlush();
    pollfd fds[3];
    nfds_t count = 0;
    int keyboardIndex = -1;
    int lineIndex = -1;
    int wakeIndex = -1;
    bool ready = false;  // something waits already: no sleeping at all

    if (wantKeyboard && keyboard_) {
        const int pending = keyboard_->PendingDeadlineMs();
        if (pending == 0) ready = true;  // a key is already decoded
        if (pending > 0 && (timeoutMs < 0 || pending < timeoutMs)) timeoutMs = pending;
        const int fd = keyboard_->Fd();
        if (fd >= 0 && fd != deadKeyboardFd_) {
            keyboardIndex = static_cast<int>(count);
            fds[count++] = {fd, POLLIN, 0};
        }
    }
    // Once the line has hung up the door ends through its carrier check;
    // a hung-up descriptor would wake every poll at once. Neither check
    // costs a system call once a poll here has looked at the line. A
    // socket's peer that closes shows as POLLRDHUP (a terminal never sets
    // it), so that a quiet answer also says the connection is still up.
    if (!ready && line_ && line_->Fd() >= 0 && !line_->ComCarrierLost()) {
        if (wantLineData && line_->ComCharReady()) ready = true;
        lineIndex = static_cast<int>(count);
        fds[count++] = {line_->Fd(), static_cast<short>((wantLineData ? POLLIN : 0) | POLLRDHUP), 0};
    }
    if (SignalWakeFd() >= 0) {
        wakeIndex = static_cast<int>(count);
        fds[count++] = {SignalWakeFd(), POLLIN, 0};
    }

    // A screen that has not changed is handed over at once (a no-op unless
    // the terminal must be drawn afresh). A changed one waits kSettleMs for
    // a following key while keys are coming, unless it is already
    // kMaxStaleMs behind; after a quiet wake (a time-out) it is drawn at once.
    bool settling = false;
    if (console_) {
        const bool changed = !presentedOnce_ || !(Current() == presented_);
        if (!changed) {
            console_->Present();
        } else if (!wokenByInput_ || NowMs() - presentedAtMs_ >= kMaxStaleMs) {
            Present();
        } else {
            settling = true;
        }
    }
    if (ready) return;

    int polled = 0;
    bool pollAgain = true;
    if (settling) {
        const int settleMs = timeoutMs < 0 ? kSettleMs : std::min(timeoutMs, kSettleMs);
        polled = poll(fds, count, settleMs);
        if (polled == 0) {
            Present();
            if (timeoutMs >= 0) timeoutMs -= settleMs;
        }
        pollAgain = polled == 0 && timeoutMs != 0;
    }
    if (pollAgain) polled = poll(fds, count, timeoutMs);
    if (polled < 0) return;  // a signal: the descriptors' state is not known
    NoteRevents(fds, keyboardIndex, lineIndex, wantKeyboard, wantLineData);
    wokenByInput_ = polled > 0 && ((keyboardIndex >= 0 && (fds[keyboardIndex].revents & POLLIN)) ||
                                   (lineIndex >= 0 && (fds[lineIndex].revents & POLLIN)));
    if (wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN)) DrainWakePipe(fds[wakeIndex].fd);
}

// The keyboard and the line learn what the poll found, so that reading them
// needs no poll of its own; a side that was not asked for data learns that
// its state is not known.
void PollWaiter::NoteRevents(const pollfd* fds, int keyboardIndex, int lineIndex, bool wantKeyboard,
                             bool wantLineData) {
    if (keyboardIndex >= 0) {
        const short revents = fds[keyboardIndex].revents;
        if ((revents & kHangup) && !(revents & POLLIN)) deadKeyboardFd_ = fds[keyboardIndex].fd;
        keyboard_->NotePolled(revents, true);
    } else if (keyboard_ && !wantKeyboard) {
        keyboard_->NotePolled(0, false);
    }
    if (lineIndex >= 0) line_->NotePolled(fds[lineIndex].revents, wantLineData);
}

}  // namespace kestrel
