// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the PC character set, and Unicode: the local terminal shows
// the screen model's bytes as UTF-8, and keys typed as UTF-8 come back as
// PC characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The Unicode character a PC screen shows for the byte (the glyphs of the
// control codes 1-31 and 127 included; 0 shows as a blank).
char32_t Cp437ToUnicode(uint8_t ch);

// The PC byte for a Unicode character; false when the set has none.
bool UnicodeToCp437(char32_t code, uint8_t& ch);

void AppendUtf8(std::string& out, char32_t code);

// The whole text translated byte by byte to UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// One UTF-8 character at the start of bytes: Complete (code and used
// filled), Incomplete (more bytes needed) or Invalid (used bytes are to be
// dropped: a stray continuation byte, a bad lead, a broken sequence).
enum class Utf8Step { Complete, Incomplete, Invalid };
Utf8Step DecodeUtf8Character(std::string_view bytes, char32_t& code, size_t& used);

}  // namespace kestrel
