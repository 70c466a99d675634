/*
 * Runs one short session: fills in the shared SessionState with the program's name, version and
 * inactivity limit before StartSession, then clears the screen, shows a line, waits for a key and
 * ends the session.
 */
#include "game/round.h"

#include "door/display.h"
#include "door/input.h"
#include "door/session_end.h"
#include "door/session_state.h"
#include "door/startup.h"

namespace kestrel {

// Placeholder main routine until the game lands: start, greet, end.
void RunKestrelGolf() {
    SessionState& s = Session();
    s.ProgramName = "Kestrel Golf";
    s.ProgramVersion = " v1.0";
    s.InactivityTimeoutSecs = 180;
    StartSession();
    ClearScreen(0);
    s.AnsiGraphics = -1;
    DetectAnsi();
    DisplayText("{Kestrel Golf{ is warming up.", 11, 0, 0, 0, 10, 1, 1, 1, 0, 1);
    GetInput(1, 60, 15, 0, 1, "Press a key: ", 14, 0, 12, 30, 1);
    EndSession("Y");
}

}  // namespace kestrel
