// SPDX-License-Identifier: GPL-2.0-or-later
// What the last poll() of an input descriptor said about waiting data. A
// reader that knows it can skip a poll of its own: Quiet means nothing was
// there (anything newer shows in the door's next blocking poll), Readable
// means a read will not block.
#pragma once

#include <cstddef>
#include <poll.h>

namespace kestrel {

enum class PollReadiness { Unknown, Quiet, Readable };

constexpr short kPollHangup = POLLHUP | POLLERR | POLLNVAL;

// The readiness a poll's revents give; a poll that did not ask for data
// says nothing about it.
inline PollReadiness ReadinessFromPoll(short revents, bool askedForData) {
    if (revents & POLLIN) return PollReadiness::Readable;
    return askedForData ? PollReadiness::Quiet : PollReadiness::Unknown;
}

// The readiness after a read that got `got` of the `asked` bytes: a short
// read took everything that had come; after a full one more may wait.
inline PollReadiness ReadinessAfterRead(size_t got, size_t asked) {
    return got < asked ? PollReadiness::Quiet : PollReadiness::Unknown;
}

}  // namespace kestrel
