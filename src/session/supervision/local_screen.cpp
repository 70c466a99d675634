// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/local_screen.h"

#include <memory>

#include "core/session_state.h"
#include "screen/output/status_line.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// The door's rows as drawn while the screen was off, back on the sysop's
// screen (the status rows are drawn afresh).
void BringBackKeptScreen() {
    SessionState& s = Session();
    if (!s.ScreenWhileOff) return;
    ScreenModel& screen = Console().Model();
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= ScreenModel::kCols; ++column) {
            screen.At(row, column) = s.ScreenWhileOff->ReadCell(row, column);
        }
    }
    s.ScreenWhileOff.reset();
}

}  // namespace

void BlankWholeLocalScreen() {
    LocalConsole& console = Console();
    console.SetColor(7, 0);
    console.SetTextArea(1, 25);
    console.Clear();
}

void ToggleLocalScreen() {
    SessionState& s = Session();
    LocalConsole& console = Console();
    if (s.Caller.LocalScreenOn == 0) {
        s.Caller.LocalScreenOn = -1;
        BringBackKeptScreen();
        console.SetTextArea(1, 25);
        console.SetColor(0, 7);
        ScreenModel& screen = console.Model();
        for (int row = 24; row <= 25; ++row) {
            for (int column = 1; column <= ScreenModel::kCols; ++column) {
                screen.MoveTo(row, column);
                screen.PutChar(' ');
            }
        }
        console.SetColor(7, 0);
        console.SetTextArea(1, 23);
        console.SetCursor(1, 1);
        console.SetCursorVisible(true);
        ShowStatusLine();
    } else {
        s.Caller.LocalScreenOn = 0;
        s.ScreenWhileOff = std::make_shared<LocalConsole>();
        s.ScreenWhileOff->Model() = console.Model();
        console.SetTextArea(1, 25);
        console.SetColor(7, 0);
        console.SetCursorVisible(false);
        console.Clear();
        console.SetCursor(1, 1);
    }
}

}  // namespace kestrel
