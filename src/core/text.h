// SPDX-License-Identifier: GPL-2.0-or-later
// Small text helpers shared by the door, the drop files and the game.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// Removes leading and trailing blanks (code 32 only, as the BBS files mean).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Letters a-z folded to upper (or lower) case; other bytes unchanged.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// Text from outside (a name from a drop file) made safe to show: every
// control character (below 32, and 127) and the byte 0x9B, which 8-bit
// terminals take for an escape and a "[", becomes a visible '?', so that it
// can never move the cursor, clear a screen or set a title.
std::string VisibleText(std::string_view text);
// The same for a screen cell of maxCells columns: the text is cut to fit
// (one byte is one column in code page 437).
std::string VisibleText(std::string_view text, size_t maxCells);
// At most maxBytes of text for a note in a log, with control characters,
// backslashes and bytes above 126 written as \xNN; "..." marks a cut.
std::string EscapedExcerpt(std::string_view text, size_t maxBytes);

}  // namespace kestrel
