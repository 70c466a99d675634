// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_caps.h"

#include <string_view>

// term.h defines many lower-case macros; it stays in this file alone.
#include <curses.h>
#include <term.h>

namespace kestrel {

namespace {

// A terminfo string without its padding marks ("$<5>"): the door writes
// straight to the descriptor and never needs delays.
std::string WithoutPadding(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            const size_t end = text.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool Lookup(const char* name, std::string& into) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return false;
    into = WithoutPadding(value);
    return true;
}

}  // namespace

TerminalCaps TerminalCaps::FromTerminfo(int fd) {
    TerminalCaps caps;
    int error = 0;
    if (setupterm(nullptr, fd, &error) != OK) return caps;
    std::string cup;
    if (Lookup("cup", cup) && cup != caps.cursorAddress) {
        caps.cursorAddress = cup;
        caps.plainCursorAddress = false;
    }
    Lookup("civis", caps.hideCursor);
    Lookup("cnorm", caps.showCursor);
    Lookup("sgr0", caps.resetAttributes);
    Lookup("clear", caps.clearScreen);
    const int count = tigetnum("colors");
    if (count > 0) caps.colors = count;
    // Everything needed is copied out: the loaded entry (tens of KiB for an
    // xterm) would otherwise stay in every node's memory.
    del_curterm(cur_term);
    return caps;
}

std::string TerminalCaps::MoveTo(int row, int col) const {
    if (plainCursorAddress) return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    const char* text = tiparm(cursorAddress.c_str(), row - 1, col - 1);
    return text ? std::string(text) : "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace kestrel
