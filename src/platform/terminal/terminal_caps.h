// SPDX-License-Identifier: GPL-2.0-or-later
// The few control strings the renderer needs from the sysop's terminal:
// from terminfo when the terminal is known there, else plain ANSI.
#pragma once

#include <string>

namespace kestrel {

struct TerminalCaps {
    std::string cursorAddress = "\x1b[%i%p1%d;%p2%dH";  // terminfo "cup"
    std::string hideCursor = "\x1b[?25l";               // "civis"
    std::string showCursor = "\x1b[?25h";               // "cnorm"
    std::string resetAttributes = "\x1b[0m";            // "sgr0"
    std::string clearScreen = "\x1b[H\x1b[2J";          // "clear"
    bool plainCursorAddress = true;                     // cursorAddress is the ANSI CUP above
    int colors = 8;                                     // 16 or more: bright colours as 90-97

    static TerminalCaps PlainAnsi() { return {}; }
    // Looks the terminal named by TERM up in terminfo; what it lacks keeps
    // the ANSI default.
    static TerminalCaps FromTerminfo(int fd);

    // Cursor to row and column, counted from 1.
    std::string MoveTo(int row, int col) const;
};

}  // namespace kestrel
