// SPDX-License-Identifier: GPL-2.0-or-later
// The door's sends to the caller, gathered until the door waits: a screen
// drawn in many small sends goes out in one write (on a socket one segment,
// not twenty that each wait for the caller's acknowledgement), and the
// echoes of a paste in a few. The line writes what is held before every
// wait, pause and carrier check, at ComClose, and whenever more than
// kMostHeld would be held. Only the grouping changes: every byte goes out,
// in the order sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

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

private:
    std::string held_;
};

}  // namespace kestrel
