// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the caller's line, at the start and at every re-open, and telling
// the sysop of a line that could not be opened.
#pragma once

namespace kestrel {

// Opens the caller's line for this session's mode; a caller on standard
// input/output (FD) that cannot be reached there ends the session with
// "Fossil driver not initialized!".
void OpenCallerLine();
// A COM device that could not be opened ends the door as the sysop's fault;
// a port that opened leaves nothing to report.
void ReportUnopenedPort();

}  // namespace kestrel
