// SPDX-License-Identifier: GPL-2.0-or-later
// Output to both screens: the local console and, unless the session is
// local, the caller's line. Also the in-band colour-code language.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen/console.h"

namespace kestrel {

// How DisplayText shows its text, named at every call:
//   DisplayText("Hi", {.Foreground = Colour(PcColour::LightGrey), .Background = Colour(PcColour::Black),
//                      .Row = 3, .Column = 5, .ColorCodes = true});
// A field left out is 0 or false: no blink, no beep, the current row or
// column, no new line after, not centred, no case change, colour codes shown
// as typed.
enum class TextCase { AsWritten, Upper, Lower };
struct DisplayTextArgs {
    int Foreground = 0;  // 0-15
    int Background = 0;  // 0-7
    bool Blink = false;  // the whole text blinks
    bool Beep = false;   // a bell goes to the caller after the text
    int Row = 0;         // 0 keeps the current row
    int Column = 0;      // 0 keeps the current column
    bool NewLineAfter = false;
    bool Center = false;  // centred on the line
    TextCase CaseMode = TextCase::AsWritten;
    bool ColorCodes = false;  // interpret the colour-code language
};
void DisplayText(std::string_view Text, const DisplayTextArgs& args);
void ClearScreen(int Background);
void NewLines(int Count);
// A clear sent as a form feed before the caller's terminal answered the ANSI
// query is sent again as the ANSI clear once it has: xterm-class terminals
// (xterm, picocom's, a telnet client's) do not clear on a form feed.
void FinishFormFeedClear();
void MakeAnsiColor(int Foreground, int Background, std::string& ForegroundPart, std::string& BackgroundPart);
void StripColorCodes(std::string& Text, int Start);

// Where the door draws its local copy: the sysop's screen while it is on,
// else the copy it keeps while the screen is off (F9).
LocalConsole* DoorLocalScreen();
// Cells read back for drawing (line crossings, shadows) come from there too.
Cell DoorLocalCell(int row, int column);

// The ten-character colour sequence for a pair (MakeAnsiColor joined).
std::string AnsiColor(int Foreground, int Background);
// A number as the door shows it: decimal with one leading blank when not
// negative (the sign place), "-" otherwise.
std::string NumberText(long value);

}  // namespace kestrel
