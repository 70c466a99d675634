// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's line on Linux.
//
// UART mode (UseFossil off): COM n is the device named by KESTREL_COM<n>, else
// /dev/ttyS<n-1>, which must be a terminal (a plain file is refused), opened
// without becoming the controlling terminal, raw, 8
// data bits, the speed left as the BBS set it, RTS/CTS and XON/XOFF for
// handshake 3, DTR and RTS raised, hang-up-on-close off so that closing the
// port leaves DTR up. Carrier is DCD where the device has modem lines, else
// the absence of a hang-up, end of file or failed write.
//
// FOSSIL mode (UseFossil on): the connection a BBS hands its door on standard
// input and output. A terminal there goes into raw mode, and standard output
// is written without blocking, from the first ComOpen to Release at the end
// of the run: ComClose leaves the connection as it is, so the idle re-open
// finds it again and the caller's keys never meet the BBS's line settings
// (where Ctrl-C would be SIGINT). The descriptors are never closed. A
// connection that has hung up opens, and reports a lost carrier.
//
// Received bytes are buffered so that ComCharReady and ComReadChar never
// wait; ComSend waits as long as the caller needs and never drops a byte
// unless the carrier is gone. Sends are gathered (held_back_sends.h) and
// written before the door waits or checks the carrier, up to
// HeldBackSends::kMostHeld at a time. No send waits longer than
// kStallLimitMs, nor past a hang-up signal (SIGHUP, SIGTERM), after which
// nothing more is sent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/line/held_back_sends.h"
#include "platform/line/caller_line.h"
#include "platform/line/received_bytes.h"
#include "platform/host/poll_readiness.h"
#include "platform/terminal/terminal_mode.h"

namespace kestrel {

// Why a device or descriptor that is no terminal (tcgetattr failed with err)
// cannot be the caller's line.
std::string NotASerialLine(int err);

class LinuxSerialKit final : public CallerLine {
public:
    static constexpr int16_t kFossilAnswer = kFossilReady;
    // The most one read takes: a paste comes in a few reads, not one for
    // every few hundred bytes.
    static constexpr size_t kReadBytes = 16384;

    // The descriptors of the caller on standard I/O (FOSSIL mode): standard
    // input and output unless a test says otherwise.
    explicit LinuxSerialKit(int fossilIn = 0, int fossilOut = 1);
    ~LinuxSerialKit() override;

    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override;
    void ComClose() override;
    // ComClose, and the standard I/O connection back in the settings the BBS
    // left it in. Once, at the end of the run.
    void Release();
    void ComPurgeInput() override;
    int ComCharReady() override;
    bool HoldsReceivedBytes() const override { return received_.Waiting(); }
    int ComReadChar() override;
    int ComCarrierLost() override;
    bool ComSend(std::string_view bytes) override;
    bool ComFlush() override;
    int Fd() const override { return open_ ? inFd_ : -1; }
    void NotePolled(short revents, bool askedForData) override;

    // A port that does not open has no carrier.
    OpenFailure LastOpenFailure() const override { return openFailure_; }
    bool HasModemLines() const { return modemLines_; }
    // How long a send may wait on a line that takes nothing (flow control
    // held by XOFF or CTS, a caller's program that stopped reading) before the
    // caller counts as gone: five minutes, longer than any keyboard time-out.
    static constexpr int64_t kStallLimitMs = 300'000;
    void SetStallLimitMs(int64_t ms) { stallLimitMs_ = ms; }
    // The device UART mode opens for the port.
    static std::string DevicePath(int comPort);

private:
    void OpenUart(int comPort, int handshake);
    bool OpenFossil();
    void Fill();
    void ReadIntoBuffer();
    bool HungUpNow();
    bool WaitWritable();
    // The line's writes, for its held-back sends.
    auto Writes();
    // ComCarrierLost without writing what is held (a write waiting for room
    // asks it).
    int CarrierDown();

    int fossilIn_;
    int fossilOut_;
    int inFd_ = -1;
    int outFd_ = -1;
    bool ownsFd_ = false;
    bool open_ = false;
    bool hungUp_ = false;
    bool modemLines_ = false;
    // Input and output are one device (a UART, or standard input and output
    // on the same terminal or socket): a hang-up on one is one on the other.
    bool oneDevice_ = false;
    // What the last poll of the input said: data waits, none did, or not
    // known (then the kit polls before it reads).
    PollReadiness readiness_ = PollReadiness::Unknown;
    // The door's blocking poll has looked at the input since it was opened:
    // a hang-up since then shows in the next one.
    bool hangupWatched_ = false;
    std::unique_ptr<RawTerminal> fossilMode_;
    std::unique_ptr<NonBlockingMode> fossilWrites_;
    bool WriteOut(std::string_view bytes);
    ReceivedBytes received_;
    HeldBackSends heldBack_;
    OpenFailure openFailure_;
    int64_t stallLimitMs_ = kStallLimitMs;
};

}  // namespace kestrel
