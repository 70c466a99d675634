// SPDX-License-Identifier: GPL-2.0-or-later
// Shared helpers for the drop-file tests: text files from line tables,
// binary records from field tables, and the fatal-error log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/session_state.h"
#include "support/fake_platform.h"

namespace kestrel::testing {

// Lines joined with CR LF after each.
inline std::string CrLfText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

inline std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// A 16-bit little-endian integer as two bytes.
inline std::string Le16(int value) {
    const auto bits = static_cast<uint16_t>(value);
    return std::string{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// A record of size bytes of fill with each field's bytes at its offset.
inline std::string Record(size_t size, char fill, const std::map<size_t, std::string>& fields) {
    std::string record(size, fill);
    for (const auto& [offset, bytes] : fields) record.replace(offset, bytes.size(), bytes);
    EXPECT_EQ(record.size(), size) << "a field runs past the record";
    return record;
}

// Text blank-padded to the width.
inline std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

class DropFileTest : public DoorTest {
protected:
    // Writes the file into the working directory and points the session at it.
    void UseDropFile(const std::string& name, const std::string& contents) {
        WriteFile(name, contents);
        Session().Caller.DropFilePath = name;
    }
    // The lines of the error log, "" when nothing was logged.
    std::string ErrorLog() const { return ReadFile("PORTCO.ERR"); }
    // The log line of one fatal error, up to the date.
    static std::string LoggedError(int code, int line) {
        return "Portico: ERROR #  " + std::to_string(code) + "  in Line " + std::to_string(line) + "  ON ";
    }
    void ExpectFatal(int code, int line) const {
        const std::string log = ErrorLog();
        EXPECT_EQ(log.substr(0, LoggedError(code, line).size()), LoggedError(code, line)) << log;
        // One error line, and for a file that failed one line that says how.
        const size_t firstEnd = log.find("\r\n");
        ASSERT_NE(firstEnd, std::string::npos) << log;
        const std::string rest = log.substr(firstEnd + 2);
        if (!rest.empty()) {
            EXPECT_EQ(rest.rfind("Kestrel Golf: ", 0), 0u) << log;
            EXPECT_EQ(rest.find("\r\n"), rest.size() - 2) << log;
        }
    }
};

}  // namespace kestrel::testing
