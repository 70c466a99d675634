// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's names for its extended keys: the scan code of each key the
// keyboard decoder makes and the sysop keys act on. An extended key comes as
// the key string of code 0 and the scan code (keyboard.h); its key code is
// 256 x the scan code.
#pragma once

#include <cstdint>

namespace kestrel {

namespace scan {
inline constexpr int kF1 = 59;
inline constexpr int kF2 = 60;
inline constexpr int kF3 = 61;
inline constexpr int kF4 = 62;
inline constexpr int kF5 = 63;
inline constexpr int kF6 = 64;
inline constexpr int kF7 = 65;
inline constexpr int kF8 = 66;
inline constexpr int kF9 = 67;
inline constexpr int kF10 = 68;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
}  // namespace scan

// The scan code of ALT + the letter or digit, or 0: the letters by their
// rows on the keyboard, the digits 1-9 and 0 from 120 on.
constexpr int AltScanCode(char ch) {
    const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const int firstCode[] = {16, 30, 44};
    const char upper = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; rows[row][i] != '\0'; ++i) {
            if (rows[row][i] == upper) return firstCode[row] + i;
        }
    }
    if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
    if (ch == '0') return 129;
    return 0;
}

// The key code of the extended key with this scan code.
constexpr int32_t ExtendedKeyCode(int scanCode) { return 256 * scanCode; }

}  // namespace kestrel
