// SPDX-License-Identifier: GPL-2.0-or-later
// The refusal of a start-up that cannot go on: told to the sysop and to the
// caller, after which the entry point ends the program.
#pragma once

#include <string_view>

#include "core/caller_farewell.h"

namespace kestrel {

// A start-up that cannot go on (no configuration, a drop file of no known
// kind, a node in use): the line goes to standard error and the system log,
// and a caller on the line, or on standard I/O, is sent callerLine. The
// caller's line is closed again; the caller then ends the program.
void ReportStartFailure(std::string_view line, std::string_view callerLine = kFatalErrorCallerLine);

}  // namespace kestrel
