// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's line on a connected TCP socket the BBS hands the door as an
// inherited descriptor (DOOR32.SYS comm type 2, or KESTREL_SOCKET). It works
// like the serial kit: received bytes are buffered so that ComCharReady and
// ComReadChar never wait, the door blocks only in the waiter's poll(), and
// ComSend waits as long as a slow caller needs. Sends are gathered
// (held_back_sends.h) and go out before the door waits or checks the
// carrier, with Nagle's algorithm off on a TCP socket, so that a screen is
// one segment sent at once. The carrier is lost when the peer closes or
// resets the connection; a failed send never raises SIGPIPE.
// The descriptor belongs to the BBS: ComClose stops using it and never
// closes it, so the idle re-open finds it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/held_back_sends.h"
#include "platform/host/poll_readiness.h"
#include "platform/line/caller_line.h"
#include "platform/line/received_bytes.h"

namespace kestrel {

class SocketLine final : public CallerLine {
public:
    // The most one read takes.
    static constexpr size_t kReadBytes = 16384;

    explicit SocketLine(int fd) : fd_(fd) {}

    // Why the descriptor cannot be a caller's line ("not open", "not a
    // socket", ...), or "" when it can.
    static std::string Unusable(int fd);

    // The descriptor is checked again; StatusOrIrq gets 6484 with UseFossil
    // when the connection is usable.
    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override;
    void ComClose() override {
        ComFlush();
        open_ = false;
    }
    void ComPurgeInput() override;
    int ComCharReady() override;
    int ComReadChar() override;
    int ComCarrierLost() override;
    bool ComSend(std::string_view bytes) override;
    bool ComFlush() override;
    int Fd() const override { return open_ ? fd_ : -1; }
    void NotePolled(short revents, bool askedForData) override;
    bool HoldsReceivedBytes() const override { return received_.Waiting(); }

    // As long as the serial kit waits for a caller who takes nothing.
    void SetStallLimitMs(int64_t ms) { stallLimitMs_ = ms; }

private:
    // Reads what waits into the received bytes; the number read.
    size_t Fill();
    bool WaitWritable();
    bool SendOut(std::string_view bytes);
    // The line's writes, for its held-back sends.
    auto Writes();

    int fd_;
    bool open_ = false;
    bool hungUp_ = false;
    // What the door's last blocking poll found. It watches for the peer's
    // close (POLLRDHUP) and reset (POLLERR, POLLHUP): an answer without
    // them says the connection was up then, and until the next poll the
    // carrier check needs no poll of its own.
    PollReadiness readiness_ = PollReadiness::Unknown;
    bool peerWatched_ = false;
    HeldBackSends heldBack_;
    ReceivedBytes received_;
    int64_t stallLimitMs_ = 300'000;
};

}  // namespace kestrel
