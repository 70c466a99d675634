// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/draw/line_clear.h"

#include <string>

#include "core/comport.h"
#include "screen/output/display.h"
#include "core/session_state.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

bool InsideDoorArea(int row, int column) { return row >= 1 && row <= 23 && column >= 1 && column <= 80; }

// Writes the clear string at (row, column) on both screens, then brings both
// cursors to the session's cursor: (row, column) after a remote clear; in a
// local run the session's cursor stays where the clear found it.
void ApplyClear(int row, int column, const std::string& clear) {
    SessionState& s = Session();
    DoorLocalScreen()->SetCursor(row, column);
    DoorLocalScreen()->Write(clear);
    // A terminal that never answered the ANSI query can be neither placed
    // nor cleared: it would show the sequence as text. Its line is left
    // alone and the session's cursor stays where the output left it.
    if (s.Caller.LocalMode == 0 && s.Caller.AnsiDetected == -1) {
        DisplayText("", {.Foreground = Colour(PcColour::Black),
                         .Background = Colour(PcColour::Black),
                         .Row = row,
                         .Column = column});
        ComSend(clear);
    }
    DisplayText("", {.Foreground = Colour(PcColour::Black),
                     .Background = Colour(PcColour::Black),
                     .Row = s.CursorRow,
                     .Column = s.CursorColumn});
    Console().SetCursor(s.CursorRow, s.CursorColumn);
}

}  // namespace

void ClearToEol(int Row, int Column, int Background) {
    if (!InsideDoorArea(Row, Column)) return;
    ApplyClear(Row, Column, AnsiColor(15, Background) + "\x1b[0K");
}

void ClearLineSpan(int Row, int Column, int Count, int Background) {
    if (!InsideDoorArea(Row, Column) || Count < 0 || Column + Count > 80) return;
    ApplyClear(Row, Column, AnsiColor(15, Background) + std::string(static_cast<size_t>(Count), ' '));
}

ScreenImage SaveScreen() { return DoorLocalScreen()->Image(); }

}  // namespace kestrel
