// Start-up: command line, configuration file, environment, drop file,
// serial port; and the ANSI query.
#pragma once

namespace kestrel {

void StartSession();
void DetectAnsi();

// Opens the caller's line for this session's mode; a FOSSIL connection that
// does not answer ends the session with "Fossil driver not initialized!".
void OpenCallerLine();

}  // namespace kestrel
