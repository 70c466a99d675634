// SPDX-License-Identifier: GPL-2.0-or-later
// The parser of the terminal's answer to the cursor-position query: bytes in,
// row and column out, with no line, clock or session behind it.
#pragma once

namespace kestrel {

// The caller's answer to the cursor-position query (ESC "[" row ";" column
// "R"), read byte by byte.
struct CursorAnswer {
    bool answered = false;  // the "[" came
    bool complete = false;  // ... and the closing "R"
    bool sawSemicolon = false;
    int row = 0;
    int column = 0;
    // Returns true when the answer is complete.
    bool Take(char byte);
};

}  // namespace kestrel
