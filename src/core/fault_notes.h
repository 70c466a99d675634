// SPDX-License-Identifier: GPL-2.0-or-later
// Notes for the sysop about a failure: what failed, spelt out in one line
// (FaultDetail, FaultDetailLine), and the notices the door goes on after,
// written to the error log, standard error and the system log
// (LogFileProblem, LogNotice).
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_errors.h"

namespace kestrel {

// The error log in the door's folder: fatal errors and notices for the sysop.
inline constexpr const char* kErrorLogFile = "PORTCO.ERR";

// What failed, for the sysop: the operation ("writing"), the file or device,
// and the system's reason ("No space left on device").
struct FaultDetail {
    std::string operation;
    std::string path;
    std::string reason;
};
// A file operation's failure as a detail.
FaultDetail FileFault(const FileFailure& failure);
// "Kestrel Golf: writing /bbs/door/KESTRL.SCR failed: No space left on device",
// control characters escaped.
std::string FaultDetailLine(const FaultDetail& detail);
// A file problem the door goes on after: the detail line and what was not
// done ("the round is not recorded") go where LogNotice sends them.
void LogFileProblem(const FaultDetail& detail, std::string_view consequence);
// One line for the sysop in the error log, on standard error and, once a
// run, in the system log (control characters escaped).
// A log that cannot be written is told on standard error once, not after
// every notice, until its failure changes or this forgets it (and what the
// system log had).
void LogNotice(std::string_view line);
void ForgetToldLogFailure();
// The line (escaped already, as the notes are) in the system log, without
// its "Kestrel Golf: ", unless the system log had it already this run.
void TellSystemLogOnce(std::string_view line);
// The line without its leading "Kestrel Golf: ": the system log names the
// program itself.
std::string_view WithoutProgramName(std::string_view line);

}  // namespace kestrel
