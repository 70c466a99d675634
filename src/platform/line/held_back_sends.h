// SPDX-License-Identifier: GPL-2.0-or-later
// The sends a caller line holds back while more of the caller's bytes wait
// to be read: the echoes of a paste then go out in a few writes, not one a
// key. The line decides when bytes wait and how they are written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

class HeldBackSends {
public:
    static constexpr size_t kMostHeld = 4096;

    // Holds the bytes back while received bytes wait and they fit;
    // otherwise writes whatever is held and the bytes together, in order.
    template <class Write>
    bool Send(std::string_view bytes, bool receivedWaiting, Write&& write) {
        if (receivedWaiting && held_.size() + bytes.size() <= kMostHeld) {
            held_ += bytes;
            return true;
        }
        if (held_.empty()) return write(bytes);
        held_ += bytes;
        return write(Take());
    }
    // What is held, which is then no longer held.
    std::string Take() {
        std::string bytes;
        bytes.swap(held_);
        return bytes;
    }
    bool Empty() const { return held_.empty(); }
    void Clear() { held_.clear(); }

private:
    std::string held_;
};

}  // namespace kestrel
