// SPDX-License-Identifier: GPL-2.0-or-later
// The way out when the door cannot go on (ReportFatalError), and what every
// way out shares: the unwinding to the entry point by throwing SessionEnded,
// the local error banner and the closing of the session's files. Every layer
// above the session record may report an error; this module calls nothing
// above the serial side.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_errors.h"
#include "platform/host/error_codes.h"

namespace kestrel {

struct SessionEnded {
    int exitStatus = 0;
};

// Shows the error on the local screen, logs it in PORTCO.ERR with the place
// number of the place Line, releases the caller's line and ends with exit status 1.
[[noreturn]] void ReportFatalError(ErrorCode Code, ErrorPlace Line);

// What failed, for the sysop: the operation ("writing"), the file or device,
// and the system's reason ("No space left on device").
struct FaultDetail {
    std::string operation;
    std::string path;
    std::string reason;
};
// ReportFatalError with the failure spelt out: the detail goes on the local
// screen, to standard error and as a second line of the error log. Both
// forms also write one entry to the system log and tell the caller, on a
// line opened for that if start-up had not yet opened it, in one line.
[[noreturn]] void ReportFatalError(ErrorCode Code, ErrorPlace Line, const FaultDetail& detail);
// A failed file operation's result reported with its own failure as the
// detail.
[[noreturn]] void ReportFatalError(const FileResult& result, ErrorPlace Line);
// A file operation's failure as a detail.
FaultDetail FileFault(const FileFailure& failure);
// "Kestrel Golf: writing /bbs/door/KESTRL.SCR failed: No space left on device",
// control characters escaped.
std::string FaultDetailLine(const FaultDetail& detail);
// A file problem the door goes on after: the detail line and what was not
// done ("the round is not recorded") go to the error log and standard error.
void LogFileProblem(const FaultDetail& detail, std::string_view consequence);
// One line for the sysop in the error log and on standard error (control
// characters escaped).
void LogNotice(std::string_view line);
// The line a caller is sent before a fatal error ends the door.
inline constexpr const char* kFatalErrorCallerLine = "The game has a problem and must end; please tell the sysop.";
// A start-up that cannot go on (no configuration, a drop file of no known
// kind, a node in use): the line goes to standard error and the system log,
// and a caller on the line, or on standard I/O, is sent callerLine. The
// caller's line is closed again; the caller then ends the program.
void ReportStartFailure(std::string_view line, std::string_view callerLine = kFatalErrorCallerLine);

void DrawBigText(std::string_view Text, std::string_view PixelCharacter, int Row, int Column, int Attribute);
// Sound the bell on the local console.
void LocalBell();

// The big "ERROR!" on a cleared local screen, with the bell.
void ShowErrorBanner();
// Writes text on the local screen only, in one PC attribute.
void WriteLocal(int row, int column, std::string_view text, int foreground, int background);
// Closes the configuration file the session keeps open.
void CloseSessionFiles();

}  // namespace kestrel
