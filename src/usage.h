// SPDX-License-Identifier: GPL-2.0-or-later
// What the door says about itself when asked on the command line: the usage
// for --help and the version for --version. Both go to standard output
// before anything of a session starts.
#pragma once

#include <optional>
#include <string>

namespace kestrel {

// The text for a command line that asks for help or the version (its only
// word is --help, -h, --version or -V); nothing for any other command line.
std::optional<std::string> InformationAskedFor(int argc, const char* const* argv);

std::string UsageText();
// For a command line the door refuses: the reason and a line that names
// --help, for standard error, short enough that the reason stays on a small
// terminal's screen; the door then ends with kUsageExitStatus.
std::string RefusedCommandLineText(const std::string& refusal);
inline constexpr int kUsageExitStatus = 2;
std::string VersionText();

}  // namespace kestrel
