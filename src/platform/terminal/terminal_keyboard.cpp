// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kestrel {

TerminalKeyboard::TerminalKeyboard(int fd, Clock& clock) : fd_(fd), clock_(clock), mode_(fd, true) { mode_.Enter(); }

void TerminalKeyboard::NotePolled(short revents, bool askedForData) {
    readiness_ = ReadinessFromPoll(revents, askedForData);
    if ((revents & kPollHangup) && !(revents & POLLIN)) closed_ = true;
}

void TerminalKeyboard::ReadAvailable() {
    // The descriptor stays blocking (it may be shared with the shell that
    // started the door): read only when a poll has found bytes, the door's
    // blocking one or, when that has not looked, one here.
    char buffer[256];
    while (readiness_ != PollReadiness::Quiet) {
        if (readiness_ == PollReadiness::Unknown) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) < 0) return;
            if (!(p.revents & POLLIN)) {
                if (p.revents & kPollHangup) closed_ = true;
                readiness_ = PollReadiness::Quiet;
                return;
            }
        }
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), clock_.MonotonicMs());
            readiness_ = ReadinessAfterRead(static_cast<size_t>(n), sizeof buffer);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            readiness_ = PollReadiness::Unknown;
            return;
        } else {
            closed_ = true;
            return;
        }
    }
}

// The door asks for a sysop's key at every pass of its input loop: with
// nothing pending the answer needs no clock.
std::string TerminalKeyboard::ReadKey() {
    if (!closed_) ReadAvailable();
    if (decoder_.Empty()) return {};
    return decoder_.Next(clock_.MonotonicMs());
}

int TerminalKeyboard::PendingDeadlineMs() const {
    if (decoder_.Empty()) return -1;
    return decoder_.PendingDeadlineMs(clock_.MonotonicMs());
}

void TerminalKeyboard::Suspend() {
    decoder_.Clear();
    readiness_ = PollReadiness::Unknown;
    mode_.Suspend();
}

void TerminalKeyboard::Resume() {
    mode_.Resume();
    // Keys typed at the shell's last prompt are not the door's.
    if (!closed_) tcflush(fd_, TCIFLUSH);
}

}  // namespace kestrel
