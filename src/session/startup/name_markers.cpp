// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the %NAME% markers in a path and their values.
#include "session/startup/name_markers.h"

#include <cstdlib>

#include "core/text.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

bool IsMarkerNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The value for %NAME%: NODE= from the command line for %NODE%, else the
// environment variable as the name is written, else in upper case (so the
// four PCBoard and Wildcat! markers, %PCBDRIVE% and the like, match in any
// case).
std::string MarkerValue(const std::string& name, const CommandLine& switches) {
    const std::string upper = ToUpper(name);
    if (upper == "NODE" && !switches.node.empty()) return switches.node;
    if (std::getenv(name.c_str()) != nullptr) return GetEnvironment(name);
    return GetEnvironment(upper);
}

}  // namespace

DropFileSpelling SubstituteMarkers(std::string_view line, const CommandLine& switches) {
    DropFileSpelling result;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = at + 1;
        if (line[at] == '%') {
            while (end < line.size() && IsMarkerNameChar(line[end])) ++end;
            if (end < line.size() && line[end] == '%' && end > at + 1) {
                const std::string value = MarkerValue(std::string(line.substr(at + 1, end - at - 1)), switches);
                result.upperCased += value;
                result.asSpelled += value;
                at = end + 1;
                continue;
            }
            end = at + 1;
        }
        result.upperCased += ToUpper(line.substr(at, end - at));
        result.asSpelled += line.substr(at, end - at);
        at = end;
    }
    return result;
}

}  // namespace kestrel
