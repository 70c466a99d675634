// SPDX-License-Identifier: GPL-2.0-or-later
// Small helpers the line-based drop-file readers and writers share on top of
// drop_file_lines.h and drop_file_fields.h: kept lines, the call time of formats that carry none, and text
// comparisons without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"

namespace kestrel {

// Lines 1..n as read, for the write-back of the lines nobody interprets.
inline void KeepLines(const std::vector<std::string>& lines, CallerRecord& s) {
    for (size_t n = 1; n < lines.size() && n < s.KeptLines.size(); ++n) s.KeptLines[n] = lines[n];
}

inline const std::string& KeptLine(const CallerRecord& s, int n) { return s.KeptLines[static_cast<size_t>(n)]; }

// The call began now: for formats whose file does not say when.
inline void SetTimeOfCallNow(CallerRecord& s) {
    s.TimeOfCall = CurrentHoursMinutes();
    s.CallStartMinute = HoursMinutes(s.TimeOfCall);
}

inline bool SameLetters(std::string_view a, std::string_view b) { return ToUpper(a) == ToUpper(b); }

inline bool ContainsText(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// At most count characters from position from, empty past the end.
inline std::string Part(std::string_view text, size_t from, size_t count) {
    return from < text.size() ? std::string(text.substr(from, count)) : std::string();
}

inline std::string NumberLine(long value) { return std::to_string(value); }

}  // namespace kestrel
