// SPDX-License-Identifier: GPL-2.0-or-later
// The sixteen colours of the PC's text screen by name, numbered as the
// screen's attribute byte and the door's colour arguments number them.
#pragma once

namespace kestrel {

enum class PcColour {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15
};

// The door's colour arguments stay plain numbers, since values past 15 mean
// blinking or are passed through as they are; a named colour is its number.
constexpr int Colour(PcColour colour) { return static_cast<int>(colour); }

}  // namespace kestrel
