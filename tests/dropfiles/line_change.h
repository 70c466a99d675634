// SPDX-License-Identifier: GPL-2.0-or-later
// Line tables for the line-based drop-file tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kestrel::testing {

// The lines with some replaced (by line number from 1); the table grows
// when a change lies past its end.
inline std::vector<std::string> With(std::vector<std::string> lines, const std::map<int, std::string>& changes) {
    for (const auto& [n, text] : changes) {
        if (lines.size() < static_cast<size_t>(n)) lines.resize(static_cast<size_t>(n));
        lines[static_cast<size_t>(n - 1)] = text;
    }
    return lines;
}

}  // namespace kestrel::testing
