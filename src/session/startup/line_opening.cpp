// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's line opened as the session's mode says, and the faults of a
// line that will not open.
#include "session/startup/line_opening.h"

#include <cstring>
#include <string>

#include "core/comport.h"
#include "core/fatal_error.h"
#include "core/session_state.h"
#include "screen/output/display.h"
#include "session/ending/session_end.h"
#include "platform/files/file_errors.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

// A COM device that cannot be opened is the sysop's to mend (a wrong path, a
// missing permission), not a caller who hung up. Later, at an idle re-open,
// a port that is gone is the caller's line gone.
void ReportUnopenedPort() {
    const CallerLine::OpenFailure failure = ComOpenFailure();
    if (failure.errorNumber == 0) return;
    const FaultDetail detail{"opening COM" + std::to_string(Session().Caller.ComPort) + " at", failure.device,
                             failure.reason.empty() ? std::strerror(failure.errorNumber) : failure.reason};
    ReportFatalError(DosErrorFromErrno(failure.errorNumber), ErrorPlace::ComPort, detail);
}

namespace {

// The caller on standard input/output (FD) with either of them closed: no
// caller can ever be reached, which the sysop must hear of (a BBS set up
// wrongly), not a quiet end after the missing driver's message.
void ReportUnreachableFossilLine() {
    const CallerLine::OpenFailure failure = ComOpenFailure();
    if (failure.errorNumber == 0) return;
    const FaultDetail detail{"using the caller's line on", failure.device,
                             failure.reason.empty() ? std::strerror(failure.errorNumber) : failure.reason};
    ReportFatalError(ErrorCode::DeviceUnavailable, ErrorPlace::ComPort, detail);
}

}  // namespace

void OpenCallerLine() {
    SessionState& s = Session();
    if (s.UseFossil == 1) {
        ComOpen({.ComPort = s.Caller.ComPort}, s.FossilStatus);
        if (s.FossilStatus != kFossilReady) {
            ReportUnreachableFossilLine();
            ClearScreen(Colour(PcColour::Black));
            DisplayText("Fossil driver not initialized!", {.Foreground = Colour(PcColour::LightRed),
                                                           .Background = Colour(PcColour::Black),
                                                           .Blink = true,
                                                           .Row = 10,
                                                           .Column = 1,
                                                           .NewLineAfter = true,
                                                           .Center = true});
            Pause(5);
            EndSession("Y");
        }
    } else {
        ComOpen({.ComPort = s.Caller.ComPort, .UseFossil = false}, s.IrqNumber);
    }
}

}  // namespace kestrel
