// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_chat.h"

#include <cstdint>
#include <string>

#include "core/session_state.h"
#include "screen/output/display.h"
#include "session/input/input.h"
#include "session/prompts/prompts.h"
#include "session/supervision/local_screen.h"
#include "session/supervision/minutes_deducted.h"
#include "session/supervision/screen_restore.h"
#include "platform/host/clock.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

std::string ClockMinutes() { return TimeText().substr(0, 5); }

}  // namespace

void RunSysopChat() {
    SessionState& s = Session();
    const int16_t screenWasOn = s.Caller.LocalScreenOn;
    // Saved first: with the local screen off, the screen to put back is the
    // door's kept copy, not the blank one the sysop sees.
    const InterruptedScreen saved = SaveInterruptedScreen();
    s.Caller.LocalScreenOn = -1;
    ClearScreen(Colour(PcColour::Black));
    DisplayText("Sysop CHAT active at " + ClockMinutes(),
                {.Foreground = Colour(PcColour::White), .Background = Colour(PcColour::Black), .NewLineAfter = true});

    const int chatStart = MinuteOfDay();
    s.ChatActive = 1;
    s.CursorRow = 3;
    s.CursorColumn = 1;
    for (bool ended = false;;) {
        Console().SetCursor(s.CursorRow, s.CursorColumn);
        if (ended) break;
        ended =
            GetInput({.EchoForeground = Colour(PcColour::LightGreen), .PromptForeground = Colour(PcColour::LightCyan)})
                .Text == s.Esc;
    }

    NewLines(2);
    DisplayText("Sysop CHAT ended at " + ClockMinutes(),
                {.Foreground = Colour(PcColour::White), .Background = Colour(PcColour::Black), .NewLineAfter = true});
    const int chatMinutes = ElapsedAcrossMidnight(chatStart, MinuteOfDay(), kMinutesPerDay);
    // The chat is the sysop's time: give it back to the caller.
    ChangeDeducted(-chatMinutes);

    s.ChatActive = 0;
    s.Caller.LocalScreenOn = screenWasOn;
    if (screenWasOn == 0) BlankWholeLocalScreen();
    PressEnterPrompt();
    PutBackInterruptedScreen(saved);
}

}  // namespace kestrel
