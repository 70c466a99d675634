// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_shell.h"

#include "core/comport.h"
#include "core/session_state.h"
#include "screen/output/display.h"
#include "session/prompts/prompts.h"
#include "session/supervision/local_screen.h"
#include "session/supervision/screen_restore.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

void RunDosShell() {
    SessionState& s = Session();
    const InterruptedScreen saved = SaveInterruptedScreen();
    NewLines(1);
    DisplayText("Sysop has exited to DOS ...", {.Foreground = Colour(PcColour::LightRed),
                                                .Background = Colour(PcColour::Black),
                                                .NewLineAfter = true});
    NewLines(1);

    LocalConsole& console = Console();
    BlankWholeLocalScreen();
    console.Present();
    LocalKeyboard().Suspend();
    ComFlush();  // the caller reads the message while the shell runs
    CurrentPlatform().shell->Run();
    LocalKeyboard().Resume();
    // The shell wrote on the real terminal behind the model's back.
    console.Clear();
    console.Invalidate();
    console.SetTextArea(1, 23);

    // Time in the shell is the sysop's, not the caller's idleness.
    s.LastKeyTime = SecondsSinceMidnight();
    ClearScreen(Colour(PcColour::Black));
    NewLines(2);
    DisplayText("I'm back. Thanks for waiting!", {.Foreground = Colour(PcColour::LightCyan),
                                                  .Background = Colour(PcColour::Black),
                                                  .NewLineAfter = true,
                                                  .Center = true});
    PressEnterPrompt();
    PutBackInterruptedScreen(saved);
}

}  // namespace kestrel
