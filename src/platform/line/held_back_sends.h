// SPDX-License-Identifier: GPL-2.0-or-later
// The door's sends to the caller, gathered until the door waits: a screen
// drawn in many small sends goes out in one write (on a socket one segment,
// not twenty that each wait for the caller's acknowledgement), and the
// echoes of a paste in a few. The line writes what is held before every
// wait, pause and carrier check, at ComClose, and whenever more than
// kMostHeld would be held. Only the grouping changes: every byte goes out,
// in the order sent. Both lines, the serial kit and the socket, send
// through SendOn and FlushOn, so both end their sends alike at a hang-up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host/signals.h"

namespace kestrel {

// A line as its held-back sends see it: whether it is open and hung up,
// how it writes whole (waiting for room as long as the line allows) and
// how it writes at once (as far as it takes without waiting).
template <class WriteWhole, class WriteAtOnce>
struct LineWrites {
    bool open;
    bool& hungUp;
    WriteWhole whole;
    WriteAtOnce atOnce;
};
template <class WriteWhole, class WriteAtOnce>
LineWrites(bool, bool&, WriteWhole, WriteAtOnce) -> LineWrites<WriteWhole, WriteAtOnce>;

class HeldBackSends {
public:
    static constexpr size_t kMostHeld = 16384;

    // Holds the bytes back while they fit; otherwise writes what is held
    // and then the bytes (held in turn when they fit alone), in order.
    template <class Write>
    bool Send(std::string_view bytes, Write&& write) {
        if (held_.size() + bytes.size() <= kMostHeld) {
            held_ += bytes;
            return true;
        }
        if (!Flush(write)) return false;
        if (bytes.size() > kMostHeld) return write(bytes);
        held_ = bytes;
        return true;
    }
    // Writes what is held, which is then no longer held.
    template <class Write>
    bool Flush(Write&& write) {
        if (held_.empty()) return true;
        const bool written = write(std::string_view(held_));
        held_.clear();
        return written;
    }
    bool Empty() const { return held_.empty(); }
    void Clear() { held_.clear(); }

    // Send and Flush on a line, which takes nothing once it sends no more.
    template <class Line>
    bool SendOn(Line line, std::string_view bytes) {
        if (!StillSending(line)) return false;
        return Send(bytes, line.whole);
    }
    template <class Line>
    bool FlushOn(Line line) {
        if (Empty()) return true;
        if (!StillSending(line)) return false;
        return Flush(line.whole);
    }

private:
    // After a hang-up signal the session ends: what was sent before it goes
    // out as far as the line takes it at once, and not one byte more.
    template <class Line>
    bool StillSending(Line& line) {
        if (HangupSignalled() && line.open && !line.hungUp) {
            Flush(line.atOnce);
            line.hungUp = true;
        }
        if (!line.open || line.hungUp) {
            Clear();
            return false;
        }
        return true;
    }

    std::string held_;
};

}  // namespace kestrel
