// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/charset.h"

#include "platform/screen/cp437.h"

namespace kestrel {

namespace {
constexpr char kFormFeed = '\x0c';
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";
// A flood of bytes that decode to nothing must not hold the door in one call
// (a character takes at most four): past this many bytes a call takes only
// what the lines below have read already, and what is still in the system
// wakes the door's poll().
constexpr int kMostBytesPerCall = 64;
}  // namespace

std::string Cp437LineToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80) {
            AppendUtf8(out, Cp437ToUnicode(byte));
            continue;
        }
        out += c;
        if (c == kFormFeed) {
            out += kClearScreen;
            out += kHome;
        } else if (out.ends_with(kClearScreen)) {
            out += kHome;
        }
    }
    return out;
}

void Utf8ToCp437::Feed(char byte, std::string& out) {
    if (pending_.empty() && static_cast<uint8_t>(byte) < 0x80) {
        out += byte;
        return;
    }
    pending_ += byte;
    while (!pending_.empty()) {
        if (static_cast<uint8_t>(pending_[0]) < 0x80) {
            out += pending_[0];
            pending_.erase(0, 1);
            continue;
        }
        char32_t code = 0;
        size_t used = 0;
        const Utf8Step step = DecodeUtf8Character(pending_, code, used);
        if (step == Utf8Step::Incomplete) return;
        uint8_t pc = 0;
        if (step == Utf8Step::Complete && UnicodeToCp437(code, pc)) out += static_cast<char>(pc);
        pending_.erase(0, used);
    }
}

void CharsetLine::SetCharset(Charset charset) {
    charset_ = charset;
    decoder_.Clear();
}

void CharsetLine::ComPurgeInput() {
    inner_.ComPurgeInput();
    decoder_.Clear();
    decoded_.Clear();
}

int CharsetLine::ComCharReady() {
    if (charset_ == Charset::Cp437 && !decoded_.Waiting()) return inner_.ComCharReady();
    if (!decoded_.Waiting()) {
        decoded_.Clear();
        std::string decoded;
        for (int n = 0;
             decoded.empty() && (n < kMostBytesPerCall || inner_.HoldsReceivedBytes()) && inner_.ComCharReady(); ++n) {
            decoder_.Feed(static_cast<char>(inner_.ComReadChar()), decoded);
        }
        decoded_.Append(decoded);
    }
    return decoded_.Waiting() ? 1 : 0;
}

int CharsetLine::ComReadChar() {
    if (!ComCharReady()) return 0;
    if (!decoded_.Waiting()) return inner_.ComReadChar();
    return decoded_.Take();
}

bool CharsetLine::ComSend(std::string_view bytes) {
    if (charset_ == Charset::Cp437) return inner_.ComSend(bytes);
    return inner_.ComSend(Cp437LineToUtf8(bytes));
}

}  // namespace kestrel
