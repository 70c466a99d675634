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
std::string VersionText();

}  // namespace kestrel
