// Start-up: command line, configuration file, environment, drop file,
// serial port; and the ANSI query.
#pragma once

#include <string_view>

namespace kestrel {

void StartSession();
void DetectAnsi();

// Opens the caller's line for this session's mode; a FOSSIL connection that
// does not answer ends the session with "Fossil driver not initialized!".
void OpenCallerLine();

// Which drop-file format a path names by its ending (1 PCBOARD.SYS ... 10
// TRIBBS.SYS), 0 for none. The path is compared as given (upper case).
int SelectDropFileKind(std::string_view path);

}  // namespace kestrel
