#include "platform/terminal_keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kestrel {

TerminalKeyboard::TerminalKeyboard(int fd, Clock& clock) : fd_(fd), clock_(clock), mode_(fd, true) { mode_.Enter(); }

void TerminalKeyboard::ReadAvailable() {
    // The descriptor stays blocking (it may be shared with the shell that
    // started the door); poll first so that read never waits.
    char buffer[256];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) closed_ = true;
            return;
        }
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), clock_.MonotonicMs());
            if (static_cast<size_t>(n) < sizeof buffer) return;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        } else {
            closed_ = true;
            return;
        }
    }
}

std::string TerminalKeyboard::ReadKey() {
    if (!closed_) ReadAvailable();
    return decoder_.Next(clock_.MonotonicMs());
}

int TerminalKeyboard::PendingDeadlineMs() const { return decoder_.PendingDeadlineMs(clock_.MonotonicMs()); }

void TerminalKeyboard::Suspend() {
    decoder_.Clear();
    mode_.Suspend();
}

void TerminalKeyboard::Resume() {
    mode_.Resume();
    // Keys typed at the shell's last prompt are not the door's.
    if (!closed_) tcflush(fd_, TCIFLUSH);
}

}  // namespace kestrel
