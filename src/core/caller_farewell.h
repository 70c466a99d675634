// SPDX-License-Identifier: GPL-2.0-or-later
// The one line a caller is sent when a failure ends the door, and the
// sending of it: on the caller's line, opened for that if start-up had not
// yet opened it.
#pragma once

#include <string_view>

namespace kestrel {

// The line a caller is sent before a fatal error ends the door.
inline constexpr const char* kFatalErrorCallerLine = "The game has a problem and must end; please tell the sysop.";

// Tells the caller, while the line still works, that the door must end. A
// failure during start-up comes before the line is opened; a caller on
// standard I/O is there all the same, so the line is opened to tell them.
// Returns whether it opened the line.
bool TellCallerOfTheEnd(std::string_view callerLine = kFatalErrorCallerLine);

}  // namespace kestrel
