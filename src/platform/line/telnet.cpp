// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/telnet.h"

namespace kestrel {

using namespace telnet;

namespace {

constexpr uint8_t kCr = '\r';
// A flood of commands must not hold the door in one call: past this many
// bytes a call takes only what the line below has read already, and what
// is still in the system wakes the door's poll().
constexpr int kMostBytesPerCall = 4096;

bool DoorOffers(uint8_t option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
bool DoorAccepts(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Say(std::string& out, uint8_t verb, uint8_t option) {
    out += static_cast<char>(kIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

}  // namespace

std::string TelnetCodec::Offer() {
    std::string offer;
    for (const uint8_t option : {kEcho, kSuppressGoAhead}) {
        if (weDo_[option] || weAsked_[option]) continue;
        weAsked_[option] = true;
        Say(offer, kWill, option);
    }
    return offer;
}

void TelnetCodec::Feed(uint8_t byte, std::string& data, std::string& replies) {
    switch (state_) {
    case State::AfterCr:
        state_ = State::Data;
        if (byte == 0 || byte == '\n') return;
        [[fallthrough]];
    case State::Data:
        if (byte == kIac) {
            state_ = State::Command;
        } else {
            data += static_cast<char>(byte);
            if (byte == kCr) state_ = State::AfterCr;
        }
        return;
    case State::Command: Command(byte, data); return;
    case State::Option:
        state_ = State::Data;
        Negotiate(byte, replies);
        return;
    case State::Sub:
        if (byte == kIac) state_ = State::SubCommand;
        return;
    case State::SubCommand:
        if (byte == kSe) {
            state_ = State::Data;
        } else if (byte == kIac) {
            state_ = State::Sub;  // a 255 inside the subnegotiation
        } else {
            Command(byte, data);  // a subnegotiation broken off by a command
        }
        return;
    }
}

void TelnetCodec::Command(uint8_t byte, std::string& data) {
    state_ = State::Data;
    if (byte == kIac) {
        data += static_cast<char>(kIac);
    } else if (byte >= kWill) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == kSb) {
        state_ = State::Sub;
    }
    // Every other command (NOP, GA, AYT, BRK, ...) is dropped.
}

// Answers so that both sides agree at once and nothing loops: a request for
// what is already so gets no answer, a refusal of what is off neither.
void TelnetCodec::Negotiate(uint8_t option, std::string& replies) {
    switch (verb_) {
    case kDo:
        if (!DoorOffers(option)) {
            Say(replies, kWont, option);
        } else if (!weDo_[option]) {
            weDo_[option] = true;
            if (!weAsked_[option]) Say(replies, kWill, option);
        }
        weAsked_[option] = false;
        return;
    case kDont:
        if (weDo_[option]) {
            weDo_[option] = false;
            Say(replies, kWont, option);
        }
        weAsked_[option] = false;
        return;
    case kWill:
        if (!DoorAccepts(option)) {
            Say(replies, kDont, option);
        } else if (!theyDo_[option]) {
            theyDo_[option] = true;
            Say(replies, kDo, option);
        }
        return;
    case kWont:
        if (theyDo_[option]) {
            theyDo_[option] = false;
            Say(replies, kDont, option);
        }
        return;
    }
}

std::string TelnetCodec::Escape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out += c;
        if (static_cast<uint8_t>(c) == kIac) out += c;
    }
    return out;
}

void TelnetLine::ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) {
    inner_.ComOpen(Options, StatusOrIrq);
    if (offered_ || inner_.ComCarrierLost()) return;
    offered_ = true;
    inner_.ComSend(codec_.Offer());
}

void TelnetLine::Decode() {
    if (data_.Waiting()) return;
    data_.Clear();
    std::string data;
    std::string replies;
    for (int n = 0; data.empty() && (n < kMostBytesPerCall || inner_.HoldsReceivedBytes()) && inner_.ComCharReady();
         ++n) {
        codec_.Feed(static_cast<uint8_t>(inner_.ComReadChar()), data, replies);
    }
    data_.Append(data);
    if (!replies.empty()) inner_.ComSend(replies);
}

void TelnetLine::ComPurgeInput() {
    for (int n = 0; n < kMostBytesPerCall / 16; ++n) {
        data_.Clear();
        Decode();
        if (!data_.Waiting()) break;
    }
    data_.Clear();
}

int TelnetLine::ComCharReady() {
    Decode();
    return data_.Waiting() ? 1 : 0;
}

int TelnetLine::ComReadChar() {
    if (!ComCharReady()) return 0;
    return data_.Take();
}

}  // namespace kestrel
