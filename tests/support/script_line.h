// SPDX-License-Identifier: GPL-2.0-or-later
// A caller's line for the tests of the line's layers: bytes put in
// arrive in the system and are read from it in pieces as a socket reads
// them; what is sent is kept.
#pragma once

#include <string>
#include <string_view>

#include "platform/line/caller_line.h"

namespace kestrel::testing {

class ScriptLine final : public CallerLine {
public:
    // At most this many bytes a read, as the socket line reads.
    static constexpr size_t kReadSize = 512;

    void Arrive(std::string_view bytes) { incoming += bytes; }

    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override {
        ++opens;
        if (Options.UseFossil) StatusOrIrq = 6484;
    }
    void ComClose() override {}
    void ComPurgeInput() override {
        incoming.clear();
        held.clear();
    }
    int ComCharReady() override {
        if (held.empty() && !incoming.empty()) {
            held = incoming.substr(0, kReadSize);
            incoming.erase(0, held.size());
        }
        return held.empty() ? 0 : 1;
    }
    int ComReadChar() override {
        if (!ComCharReady()) return 0;
        const auto byte = static_cast<unsigned char>(held[0]);
        held.erase(0, 1);
        return byte;
    }
    int ComCarrierLost() override { return lost ? 1 : 0; }
    bool ComSend(std::string_view bytes) override {
        if (lost) return false;
        sent += bytes;
        return true;
    }
    int Fd() const override { return -1; }
    bool HoldsReceivedBytes() const override { return !held.empty(); }

    std::string incoming;  // still in the system: a poll() would wake
    std::string held;      // read, and not yet handed up
    std::string sent;
    bool lost = false;
    int opens = 0;
};

// Everything a line lets through now, byte by byte.
inline std::string ReadAll(CallerLine& line) {
    std::string out;
    while (line.ComCharReady()) out += static_cast<char>(line.ComReadChar());
    return out;
}

// What the door reads of a burst: it reads while something is ready and
// sleeps in poll() when nothing is, which wakes again at once while the
// system still has bytes. The layers must hold nothing when it sleeps.
inline std::string ReadUntilAsleep(CallerLine& line, ScriptLine& base, bool& strandedBytes) {
    std::string out;
    strandedBytes = false;
    for (int wakes = 0; wakes < 100000; ++wakes) {
        out += ReadAll(line);
        if (!base.held.empty() || line.HoldsReceivedBytes()) strandedBytes = true;
        if (base.incoming.empty()) break;
    }
    return out;
}

}  // namespace kestrel::testing
