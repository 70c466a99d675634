// SPDX-License-Identifier: GPL-2.0-or-later
// The session values of a local run.
#include "session/startup/local_run.h"

#include <cstdlib>
#include <string>

#include "core/session_state.h"
#include "session/startup/config_file.h"
#include "platform/platform.h"

namespace kestrel {

void StartLocalRun() {
    SessionState& s = Session();
    s.StartedLocal = true;
    s.Caller.UserName = "SysOp";
    s.Caller.FirstName = "SysOp";
    s.Caller.MinutesLeft = 999;
    s.Caller.TimesOn = 1;
    s.BbsName = "Local";
    s.Caller.ComPort = 1;
    s.Caller.LocalMode = 1;
    s.Caller.NodeNumber = 1;
    s.Caller.LocalScreenOn = -1;
    s.Caller.TimeOfCall = TimeText().substr(0, 5);
    s.Caller.CallStartMinute = static_cast<int16_t>(std::atoi(s.Caller.TimeOfCall.substr(0, 2).c_str()) * 60 +
                                                    std::atoi(s.Caller.TimeOfCall.substr(3, 2).c_str()));
    const std::string date = DateText();  // mm-dd-yyyy
    s.Caller.LastDateCalled = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
    s.Caller.ConnectBaud = "LOCAL";
    s.Caller.LockedBaud = "LOCAL";
    s.Caller.AnsiDetected = -1;
    s.Caller.AnsiGraphics = -1;

    // A configuration path given beside "LOCAL" still carries the game's own
    // settings after the framework's four lines.
    const std::string& path = CurrentPlatform().commandLine.configurationPath;
    if (!path.empty()) {
        auto file = OpenConfiguration(path);
        std::string skipped;
        for (int line = 0; line < 4; ++line) file->ReadLine(skipped);
        s.ConfigurationFile = file;
    }
}

}  // namespace kestrel
