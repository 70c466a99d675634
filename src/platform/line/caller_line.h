// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's line: the serial-port kit. Two real modes: a UART on a tty
// device, and "FOSSIL" mode, the connection a BBS hands its door on standard
// input and output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The answer of a usable connection to a FOSSIL-mode open.
constexpr int16_t kFossilReady = 6484;

// How the door opens the caller's line. Every port opens 8N1 at the speed
// the BBS set, so word length, parity and speed are not asked for.
struct ComOpenOptions {
    int ComPort = 1;
    int Handshake = 3;  // 3: RTS/CTS flow control on a UART
    bool UseFossil = true;
};

class CallerLine {
public:
    virtual ~CallerLine() = default;
    // With UseFossil, StatusOrIrq receives the driver's answer (6484 when the
    // connection is usable). Without, StatusOrIrq is the IRQ number,
    // accepted and not used.
    virtual void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) = 0;
    virtual void ComClose() = 0;
    virtual void ComPurgeInput() = 0;
    // 1 when a received character waits, else 0.
    virtual int ComCharReady() = 0;
    // Code 0-255 of the next character, or 0 at once when none waits.
    virtual int ComReadChar() = 0;
    // Non-zero while the carrier is down (DCD low, hang-up, end of file).
    virtual int ComCarrierLost() = 0;
    // Sends every byte in order; returns false when the carrier was lost
    // (the rest of the string is dropped). A kit may gather sends and write
    // them together (a screen in one write, a paste's echoes in a few);
    // ComFlush writes them, and every wait of the door, carrier check and
    // ComClose flushes first.
    virtual bool ComSend(std::string_view bytes) = 0;
    virtual bool ComFlush() { return true; }
    // Descriptor to poll for received bytes and hang-ups, or -1.
    virtual int Fd() const = 0;
    // What the door's blocking poll() found on Fd() (revents; askedForData:
    // POLLIN was asked for; POLLRDHUP always is), so that the kit can answer
    // ComCharReady and ComCarrierLost without a poll of its own until the
    // next one.
    virtual void NotePolled(short /*revents*/, bool /*askedForData*/) {}
    // Whether this line, or one below it, has bytes it read from the system
    // and has not handed up yet. The door sleeps in poll() only when
    // nothing is ready, and poll() sees only the bytes still in the system:
    // a line that says "nothing ready" while it holds bytes strands them.
    virtual bool HoldsReceivedBytes() const { return false; }

    // Why the last ComOpen found no port to open (UART mode): the device
    // and the system's error number, 0 when it opened.
    struct OpenFailure {
        std::string device;
        int errorNumber = 0;
        // Said in place of the system's text when set ("not a serial line").
        std::string reason;
    };
    virtual OpenFailure LastOpenFailure() const { return {}; }
};

// A line to nobody: no caller ever types, everything sent is taken, and the
// carrier never drops.
class NoLine final : public CallerLine {
public:
    void ComOpen(const ComOpenOptions&, int16_t&) override {}
    void ComClose() override {}
    void ComPurgeInput() override {}
    int ComCharReady() override { return 0; }
    int ComReadChar() override { return 0; }
    int ComCarrierLost() override { return 0; }
    bool ComSend(std::string_view) override { return true; }
    int Fd() const override { return -1; }
};

// A line over another one that passes every call down; a layer overrides
// what it changes.
class LineOver : public CallerLine {
public:
    explicit LineOver(CallerLine& inner) : inner_(inner) {}
    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override { inner_.ComOpen(Options, StatusOrIrq); }
    void ComClose() override { inner_.ComClose(); }
    void ComPurgeInput() override { inner_.ComPurgeInput(); }
    int ComCharReady() override { return inner_.ComCharReady(); }
    int ComReadChar() override { return inner_.ComReadChar(); }
    int ComCarrierLost() override { return inner_.ComCarrierLost(); }
    bool ComSend(std::string_view bytes) override { return inner_.ComSend(bytes); }
    bool ComFlush() override { return inner_.ComFlush(); }
    int Fd() const override { return inner_.Fd(); }
    void NotePolled(short revents, bool askedForData) override { inner_.NotePolled(revents, askedForData); }
    bool HoldsReceivedBytes() const override { return inner_.HoldsReceivedBytes(); }
    OpenFailure LastOpenFailure() const override { return inner_.LastOpenFailure(); }

protected:
    CallerLine& inner_;
};

}  // namespace kestrel
