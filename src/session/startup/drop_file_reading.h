// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the drop file the configuration names, with the reader of the kind
// its path says.
#pragma once

#include <string>

namespace kestrel {

// Reads the drop file at the session's DropFilePath into the session. A path
// of no kind the door reads ends the start-up, naming the path as written
// and where it came from.
void ReadSelectedDropFile(const std::string& pathAsWritten);

}  // namespace kestrel
