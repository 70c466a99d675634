// SPDX-License-Identifier: GPL-2.0-or-later
// Framed boxes and joined lines from the PC line-drawing characters.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// A framed box, named at every call:
//   DrawBox({.Top = 10, .Left = 12, .Bottom = 12, .Right = 66, .Style = 1,
//            .BorderForeground = Colour(PcColour::LightBlue)});
// A field left out is 0, the fill character a blank and the title none.
struct DrawBoxArgs {
    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;
    int Style = 0;  // 1 single, 2 double, 3 double sides, 4 double top and bottom, else blanks
    int BorderForeground = 0;
    int BorderBackground = 0;
    int FillForeground = 0;
    int FillBackground = 0;
    int FillChar = ' ';
    int Shadow = 0;  // 1: a shadow below and to the right
    std::string_view Title = {};
    int TitleForeground = 0;
    int TitleBackground = 0;
};
// Returns false when the title did not fit and the box went without it.
bool DrawBox(const DrawBoxArgs& args);

// A line joined to the boxes and lines it meets:
//   DrawLine({.Row = 18, .Column = 2, .Length = 78, .Direction = "H", .EndStyle = 1, .LineStyle = 1});
struct DrawLineArgs {
    int Row = 0;
    int Column = 0;
    int Length = 0;
    std::string Direction = {};  // "H" across, "V" down
    int EndStyle = 0;            // 0: plain ends; 1 or 2: tee ends that join the lines they meet
    int LineStyle = 0;           // 2 double, else single
    int Foreground = 0;
    int Background = 0;
};
void DrawLine(const DrawLineArgs& args);

}  // namespace kestrel
