// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the bytes a terminal sends for keys into PC key strings (see
// keyboard.h): xterm, VT220 and Linux-console sequences for the function
// keys, arrows and HOME; ESC + letter for ALT + letter; UTF-8 characters
// back to code page 437. A lone ESC is the ESC key once nothing has followed
// it for kEscapeDelayMs.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kestrel {

class KeyDecoder {
public:
    static constexpr int kEscapeDelayMs = 50;

    // Bytes read from the terminal at time nowMs.
    void Feed(std::string_view bytes, int64_t nowMs);
    // The next key, or "" when none is complete yet.
    std::string Next(int64_t nowMs);
    // 0 when a key is ready, the milliseconds until a half-read sequence
    // must be decided, or -1 when nothing is pending.
    int PendingDeadlineMs(int64_t nowMs) const;
    // Nothing is pending: no key, no half-read sequence.
    bool Empty() const { return pending_.empty(); }
    void Clear();

private:
    enum class Parse { Key, Incomplete, Dropped };
    Parse Decode(bool timedOut, std::string& key, size_t& used) const;
    Parse DecodeEscape(bool timedOut, std::string& key, size_t& used) const;
    Parse DecodeUtf8(std::string& key, size_t& used) const;
    bool HasCompleteKey() const;

    std::string pending_;
    int64_t lastFedMs_ = 0;
};

}  // namespace kestrel
