// SPDX-License-Identifier: GPL-2.0-or-later
// The cursor-position query sent to the caller and what its answer decides.
#include "session/startup/ansi_detection.h"

#include "core/comport.h"
#include "core/session_state.h"
#include "screen/output/display.h"
#include "screen/output/status_line.h"
#include "session/ending/session_end.h"
#include "session/startup/charset_probe.h"
#include "session/startup/cursor_answer_wait.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

// The game draws its screens with cursor positioning: a caller whose
// terminal neither answered the query nor is said to be ANSI by the BBS is
// told so in plain text and sent back.
[[noreturn]] void RefusePlainTerminal() {
    NewLines(1);
    DisplayText("Sorry, this game needs an ANSI terminal. Please turn on ANSI and call again.",
                {.Foreground = Colour(PcColour::White), .Background = Colour(PcColour::Black), .NewLineAfter = true});
    Pause(3);
    EndSession("Y");
}

// The status row shows the ANSI letter: it is redrawn when the letter
// changes, so that the title screen already shows the caller as ANSI.
void TakeCallerAsAnsi() {
    SessionState& s = Session();
    if (s.Caller.AnsiDetected == -1) return;
    s.Caller.AnsiDetected = -1;
    ShowStatusLine();
}

}  // namespace

void DetectAnsi() {
    SessionState& s = Session();
    if (s.Caller.LocalMode == 1) {
        TakeCallerAsAnsi();
        return;
    }
    ComPurgeInput();
    ComSend(" ");
    ComSend(s.Esc + "[6n");
    const CursorAnswer answer = AwaitCursorAnswer(kCursorAnswerWaitMs);
    if (answer.answered) {
        TakeCallerAsAnsi();
        if (s.ProbeCharset) ProbeCallerCharset(answer);
        ComPurgeInput();
        FinishFormFeedClear();
        return;
    }
    if (s.DropFileSaysAnsi) TakeCallerAsAnsi();
    if (s.Caller.AnsiDetected != -1) RefusePlainTerminal();
    FinishFormFeedClear();
}

}  // namespace kestrel
