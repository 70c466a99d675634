// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's character set, applied at the line below every output
// routine: the door always writes code page 437 bytes and its screen model
// stays code page 437; a UTF-8 caller receives, and types, UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/line/caller_line.h"
#include "platform/line/received_bytes.h"

namespace kestrel {

enum class Charset { Cp437, Utf8 };

// Code page 437 line bytes for a UTF-8 terminal: bytes below 128 as they
// are (control codes stay controls), the rest as the characters the local
// console shows for them. A UTF-8 terminal ignores a form feed and does not
// home the cursor on ESC[2J, so both are followed by ESC[2J ESC[H / ESC[H.
std::string Cp437LineToUtf8(std::string_view bytes);

// A UTF-8 caller's bytes back to code page 437, across reads. Characters
// the set has no byte for, and broken sequences, are dropped.
class Utf8ToCp437 {
public:
    // Appends the PC bytes of the characters completed by this byte.
    void Feed(char byte, std::string& out);
    // A half-read character is forgotten.
    void Clear() { pending_.clear(); }

private:
    std::string pending_;
};

// The layer itself: a line over another, passing bytes unchanged for a
// code page 437 caller and translating both ways for a UTF-8 one.
class CharsetLine final : public LineOver {
public:
    explicit CharsetLine(CallerLine& inner) : LineOver(inner) {}
    void SetCharset(Charset charset);
    Charset Current() const { return charset_; }

    void ComPurgeInput() override;
    int ComCharReady() override;
    int ComReadChar() override;
    bool ComSend(std::string_view bytes) override;
    bool HoldsReceivedBytes() const override { return decoded_.Waiting() || inner_.HoldsReceivedBytes(); }

private:
    Charset charset_ = Charset::Cp437;
    Utf8ToCp437 decoder_;
    ReceivedBytes decoded_;
};

}  // namespace kestrel
