// SPDX-License-Identifier: GPL-2.0-or-later
// The %NAME% markers of the drop-file path: each is replaced by NODE= from
// the command line (for %NODE%) or by an environment variable.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/command_line.h"

namespace kestrel {

struct DropFileSpelling {
    std::string upperCased;  // for choosing the reader: the path upper-cased, values as set
    std::string asSpelled;   // for finding the file the BBS wrote
};

// Every %NAME% is replaced by its value; the values themselves are neither
// upper-cased nor searched for markers again. A variable that is not set
// gives empty text.
DropFileSpelling SubstituteMarkers(std::string_view line, const CommandLine& switches);

}  // namespace kestrel
