// SPDX-License-Identifier: GPL-2.0-or-later
// Framed boxes and joined lines from the PC line-drawing characters.
#pragma once

#include <string>

namespace kestrel {

// Title is emptied in place when it does not fit.
void DrawBox(int Top, int Left, int Bottom, int Right, int Style, int BorderForeground, int BorderBackground,
             int FillForeground, int FillBackground, int FillChar, int Shadow, std::string& Title,
             int TitleForeground, int TitleBackground);
// The same for a title the caller does not keep.
void DrawBox(int Top, int Left, int Bottom, int Right, int Style, int BorderForeground, int BorderBackground,
             int FillForeground, int FillBackground, int FillChar, int Shadow, const char* Title,
             int TitleForeground, int TitleBackground);
void DrawLine(int Row, int Column, int Length, std::string Direction, int EndStyle, int LineStyle, int Reserved1,
              int Reserved2, int Foreground, int Background);

}  // namespace kestrel
