#include "platform/poll_waiter.h"

#include <poll.h>
#include <unistd.h>

#include "platform/signals.h"

namespace kestrel {

namespace {
constexpr short kHangup = POLLHUP | POLLERR | POLLNVAL;

void DrainWakePipe(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}
}  // namespace

void PollWaiter::Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) {
    if (console_) console_->Present();

    pollfd fds[3];
    nfds_t count = 0;
    int keyboardIndex = -1;
    int wakeIndex = -1;

    if (wantKeyboard && keyboard_) {
        const int pending = keyboard_->PendingDeadlineMs();
        if (pending == 0) return;  // a key is already decoded
        if (pending > 0 && (timeoutMs < 0 || pending < timeoutMs)) timeoutMs = pending;
        const int fd = keyboard_->Fd();
        if (fd >= 0 && fd != deadKeyboardFd_) {
            keyboardIndex = static_cast<int>(count);
            fds[count++] = {fd, POLLIN, 0};
        }
    }
    // Once the line has hung up the door ends through its carrier check;
    // a hung-up descriptor would wake every poll at once.
    if (line_ && line_->Fd() >= 0 && !line_->ComCarrierLost()) {
        if (wantLineData && line_->ComCharReady()) return;
        fds[count++] = {line_->Fd(), static_cast<short>(wantLineData ? POLLIN : 0), 0};
    }
    if (SignalWakeFd() >= 0) {
        wakeIndex = static_cast<int>(count);
        fds[count++] = {SignalWakeFd(), POLLIN, 0};
    }

    if (poll(fds, count, timeoutMs) <= 0) return;  // time-out, or a signal
    if (wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN)) DrainWakePipe(fds[wakeIndex].fd);
    if (keyboardIndex >= 0 && (fds[keyboardIndex].revents & kHangup) && !(fds[keyboardIndex].revents & POLLIN))
        deadKeyboardFd_ = fds[keyboardIndex].fd;
}

}  // namespace kestrel
