// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file (KESTRL.CFG) named on the command line: its first
// four lines are the drop file, the BBS's name and the sysop's first and
// last names; the game's own settings follow them.
#pragma once

#include <memory>
#include <string>

#include "platform/host/command_line.h"
#include "platform/files/line_readers.h"

namespace kestrel {

// A start with neither LOCAL nor a configuration path: the sysop is told how
// to start the door, and the door ends.
[[noreturn]] void ReportMissingConfiguration();
// Opens the configuration file; one that cannot be opened is a fatal error.
std::shared_ptr<LineReader> OpenConfiguration(const std::string& path);
// Reads the four lines into the session (DROPFILE= takes the place of line
// 1, its %NAME% markers replaced) and keeps the file open for the game.
// Returns the drop-file path as written (its case kept).
std::string ReadConfiguration(const CommandLine& switches);

}  // namespace kestrel
