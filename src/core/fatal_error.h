// SPDX-License-Identifier: GPL-2.0-or-later
// The way out when the door cannot go on (ReportFatalError), and what every
// way out shares: the unwinding to the entry point by throwing SessionEnded
// and the closing of the session's files. Every layer above the session
// record may report an error; this module calls nothing above the serial
// side.
#pragma once

#include "core/fault_notes.h"
#include "platform/files/file_errors.h"
#include "platform/host/error_codes.h"

namespace kestrel {

struct SessionEnded {
    int exitStatus = 0;
};
// Ends the program with the status: the entry point catches SessionEnded
// after everything between has unwound.
[[noreturn]] inline void EndProgram(int status) { throw SessionEnded{status}; }

// Shows the error on the local screen, logs it in PORTCO.ERR with the place
// number of the place Line, releases the caller's line and ends with exit
// status 1.
[[noreturn]] void ReportFatalError(ErrorCode Code, ErrorPlace Line);

// ReportFatalError with the failure spelt out: the detail goes on the local
// screen, to standard error and as a second line of the error log. Both
// forms also write one entry to the system log and tell the caller, on a
// line opened for that if start-up had not yet opened it, in one line.
[[noreturn]] void ReportFatalError(ErrorCode Code, ErrorPlace Line, const FaultDetail& detail);
// A failed file operation's result reported with its own failure as the
// detail.
[[noreturn]] void ReportFatalError(const FileResult& result, ErrorPlace Line);

// Closes the configuration file the session keeps open.
void CloseSessionFiles();

}  // namespace kestrel
