// SPDX-License-Identifier: GPL-2.0-or-later
// Telnet on the caller's line, for a door that has the caller's TCP
// connection itself (no BBS telnet server in between): the door offers to
// echo and to suppress go-ahead, accepts binary both ways, refuses every
// other option at once so that no client waits, and takes every command and
// subnegotiation out of the caller's bytes before the door sees them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line/caller_line.h"
#include "platform/line/received_bytes.h"

namespace kestrel {

namespace telnet {
constexpr uint8_t kSe = 240;
constexpr uint8_t kNop = 241;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kIac = 255;
constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

// The protocol without the line: bytes in, data bytes and answers out.
class TelnetCodec {
public:
    // What the door says first: WILL ECHO, WILL SUPPRESS-GO-AHEAD.
    std::string Offer();
    // One byte from the caller. A data byte is appended to data; what the
    // client must be told in return is appended to replies. CR NUL and
    // CR LF come out as one CR; IAC IAC is the data byte 255.
    void Feed(uint8_t byte, std::string& data, std::string& replies);
    // The door's bytes with every 255 doubled.
    static std::string Escape(std::string_view bytes);

private:
    enum class State { Data, AfterCr, Command, Option, Sub, SubCommand };
    void Command(uint8_t byte, std::string& data);
    void Negotiate(uint8_t option, std::string& replies);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::array<bool, 256> weDo_{};     // options on at the door's side
    std::array<bool, 256> theyDo_{};   // options on at the client's side
    std::array<bool, 256> weAsked_{};  // the door offered and awaits the answer
};

// The layer over a line.
class TelnetLine final : public LineOver {
public:
    explicit TelnetLine(CallerLine& inner) : LineOver(inner) {}

    // Opens the line below and makes the offer, once per connection.
    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override;
    // Drops the caller's data waiting now, still answering its negotiations.
    void ComPurgeInput() override;
    int ComCharReady() override;
    int ComReadChar() override;
    // The door's bytes with every 255 doubled; most sends have none and go
    // down as they are.
    bool ComSend(std::string_view bytes) override {
        if (bytes.find(static_cast<char>(telnet::kIac)) == std::string_view::npos) return inner_.ComSend(bytes);
        return inner_.ComSend(TelnetCodec::Escape(bytes));
    }
    bool HoldsReceivedBytes() const override { return data_.Waiting() || inner_.HoldsReceivedBytes(); }

private:
    // Runs the caller's waiting bytes through the codec until a data byte
    // comes out, or a bounded number of bytes were taken and the line
    // below holds none of what it read.
    void Decode();

    TelnetCodec codec_;
    bool offered_ = false;
    ReceivedBytes data_;
};

}  // namespace kestrel
