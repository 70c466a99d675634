// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/limits/time_limits.h"

#include <algorithm>
#include <string>

#include "core/session_state.h"
#include "screen/output/display.h"
#include "session/ending/session_end.h"
#include "session/ending/carrier_loss.h"
#include "session/limits/line_reopen.h"
#include "platform/host/clock.h"
#include "platform/platform.h"
#include "platform/host/signals.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

// "3.0" for 180 seconds, "1.50" for 90, "1.05" for 63.
std::string TimeoutMinutesText(int seconds) {
    const int hundredths = (seconds % 60) * 100 / 60;
    std::string text = NumberText(seconds / 60) + ".";
    if (hundredths >= 1 && hundredths <= 9) text += "0";
    return text + std::to_string(hundredths);
}

[[noreturn]] void EndForKeyboardTimeout(int timeoutSecs) {
    NewLines(2);
    DisplayText("Keyboard timeout after" + TimeoutMinutesText(timeoutSecs) + " minutes . . .",
                {.Foreground = Colour(PcColour::LightRed),
                 .Background = Colour(PcColour::Black),
                 .Beep = true,
                 .NewLineAfter = true,
                 .Center = true});
    Pause(3);
    EndSession("Y");
}

[[noreturn]] void EndForExpiredTime() {
    NewLines(1);
    DisplayText("Sorry, but your time has expired!", {.Foreground = Colour(PcColour::LightRed),
                                                      .Background = Colour(PcColour::Black),
                                                      .Beep = true,
                                                      .NewLineAfter = true,
                                                      .Center = true});
    EndSession("Y");
}

}  // namespace

void CheckTimeLimits(int32_t& LastKey) {
    SessionState& s = Session();
    // A hang-up or termination signal ends a local run too, where no
    // carrier event is armed.
    if (HangupSignalled()) HandleCarrierLoss();

    const int32_t now = SecondsSinceMidnight();
    if (LastKey < 1) LastKey = now;
    const int32_t idle = ElapsedAcrossMidnight(LastKey, now, kSecondsPerDay);
    if (s.InactivityTimeoutSecs < 60) s.InactivityTimeoutSecs = 300;

    if (idle > s.InactivityTimeoutSecs) EndForKeyboardTimeout(s.InactivityTimeoutSecs);
    if (s.Caller.MinutesRemaining < 2) EndForExpiredTime();
    if (s.Caller.LocalScreenOn == -1) Console().SetCursor(s.CursorRow, s.CursorColumn);

    // A session without a caller line never opens one.
    if (InReopenWindow(idle) && ReopensIdleLine()) ReopenCallerLine();
}

int32_t SecondsUntilTimeCheckDue(int32_t now) {
    const SessionState& s = Session();
    const int32_t idle = ElapsedAcrossMidnight(s.LastKeyTime, now, kSecondsPerDay);
    const int32_t timeout = s.InactivityTimeoutSecs < 60 ? 300 : s.InactivityTimeoutSecs;
    // The keyboard time-out ends the call once idle is greater than it.
    int32_t due = std::max(1, timeout + 1 - idle);
    if (ReopensIdleLine()) due = std::min(due, SecondsUntilReopen(idle));
    return due;
}

}  // namespace kestrel
