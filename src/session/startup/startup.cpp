// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/startup/startup.h"

#include <string>

#include "core/comport.h"
#include "core/fault_notes.h"
#include "core/session_state.h"
#include "screen/output/status_line.h"
#include "session/startup/command_switches.h"
#include "session/startup/config_file.h"
#include "session/startup/drop_file_reading.h"
#include "session/startup/line_choice.h"
#include "session/startup/line_opening.h"
#include "session/startup/local_run.h"
#include "session/startup/node_claim.h"
#include "session/startup/pause_setting.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Said once, before anything can end the start-up: a sysop who named a
// console the door cannot use would otherwise face a blank one.
void TellRefusedConsole() {
    const Platform& host = CurrentPlatform();
    if (host.refusedConsole.empty()) return;
    LogFileProblem({"opening the sysop's console (KESTREL_CONSOLE)", host.refusedConsole, host.consoleRefusal},
                   "the door runs without a local screen");
}

}  // namespace

void StartSession(CarrierLostHandler onCarrierLost) {
    SessionState& s = Session();
    // The DOS version check has nothing to check here.
    s.Caller.MinutesDeducted = 0;
    s.CrLf = "\r\n";
    s.Esc = "\x1b";
    StartSteadyClock();
    s.ProgramStartMinute = MinuteOfDay();
    s.LastKeyTime = SecondsSinceMidnight();
    s.CursorRow = 1;
    s.CursorColumn = 1;
    ComMarkNotYetOpened();
    TakePauseSetting();

    const CommandLine& switches = CurrentPlatform().commandLine;
    TakeCommandSwitches(switches);
    TellRefusedConsole();

    if (switches.local) {
        StartLocalRun();
    } else {
        if (s.CommandLine.empty()) ReportMissingConfiguration();
        ReadSelectedDropFile(ReadConfiguration(switches));
        ClaimNode();
        s.DropFileSaysAnsi = s.Caller.AnsiGraphics == -1 || s.Caller.AnsiDetected == -1;
    }

    if (s.Caller.FirstName.empty()) {
        const size_t space = s.Caller.UserName.find(' ');
        if (space != std::string::npos) s.Caller.FirstName = s.Caller.UserName.substr(0, space);
    }
    // A BBS that hands the caller over on standard I/O may still write a
    // local port (COM0:) into the drop file: in FD mode only the LOCAL
    // switch makes a local game.
    s.Caller.LocalMode = s.Caller.ConnectBaud == "LOCAL" && (s.StartedLocal || s.UseFossil != 1) ? 1 : 0;
    if (!s.StartedLocal) ChooseCallerLine(LineSettings{switches.socket, switches.charset});
    ShowStatusLine();
    if (s.Caller.LocalMode == 1) return;
    OpenCallerLine();
    ReportUnopenedPort();
    ArmCarrierLostEvent(onCarrierLost);
}

}  // namespace kestrel
