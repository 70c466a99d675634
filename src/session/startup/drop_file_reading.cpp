// SPDX-License-Identifier: GPL-2.0-or-later
// The drop file's kind chosen from its path, and the message for a path of
// no known kind.
#include "session/startup/drop_file_reading.h"

#include <string_view>

#include "core/fatal_error.h"
#include "core/local_drawing.h"
#include "core/start_refusal.h"
#include "core/session_state.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// The local screen alone, at the cursor, in light grey.
void WriteLocalLine(std::string_view text) {
    Console().SetColor(7, 0);
    Console().Write(text);
    Console().Write("\r\n");
}

// Where the drop-file path came from, for the sysop who must mend it.
std::string DropFilePathSource() {
    const CommandLine& line = CurrentPlatform().commandLine;
    if (!line.dropFile.empty()) return "DROPFILE= on the command line";
    return "line 1 of " + line.configurationPath;
}

[[noreturn]] void ReportUnknownDropFile(const std::string& pathAsWritten) {
    ReportStartFailure("Kestrel Golf: the drop file " + pathAsWritten + " (" + DropFilePathSource() +
                       ") is of no kind the door reads");
    LocalBell();
    WriteLocalLine("");
    WriteLocalLine("Configuration error!  You must specify the path to one of the following:");
    WriteLocalLine("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    WriteLocalLine("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS, or DOOR32.SYS.");
    Pause(3);
    EndProgram(1);
}

}  // namespace

void ReadSelectedDropFile(const std::string& pathAsWritten) {
    SessionState& s = Session();
    const DropFileKind* kind = DropFileKindForPath(s.Caller.DropFilePath);
    if (!kind) ReportUnknownDropFile(pathAsWritten);
    kind->read(s.Caller, DropFileSettings{s.ConfigurationFile.get(), s.UseFossil});
    s.DropFileKind = static_cast<int16_t>(kind->number);
}

}  // namespace kestrel
