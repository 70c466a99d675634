// SPDX-License-Identifier: GPL-2.0-or-later
// Readable names for the cases of parameterised tests. A case type gets a
// PrintTo that says what the case is (the test list and a failure show it
// instead of the case's raw bytes); CaseNames() turns that text into the
// test's name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel::testing {

// The name of a byte that is neither letter nor digit, or null.
inline const char* ByteName(char c) {
    static constexpr std::pair<char, const char*> kNames[] = {
        {'\r', "CR"},     {'\n', "LF"},       {'\x1b', "Esc"}, {' ', "Blank"}, {'\b', "BS"},   {'\x7f', "Del"},
        {'[', "Bracket"}, {';', "Semicolon"}, {'~', "Tilde"},  {'-', "Minus"}, {'/', "Slash"}, {'\\', "Backslash"},
        {':', "Colon"},   {'.', "Dot"},       {',', "Comma"},  {'"', "Quote"},
    };
    for (const auto& [byte, name] : kNames) {
        if (byte == c) return name;
    }
    return nullptr;
}

// Bytes as a name: letters and digits stay, the usual keys and signs get
// their names, anything else its code ("x01").
inline std::string Spelled(std::string_view bytes) {
    std::string name;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            name += c;
        } else if (const char* known = ByteName(c)) {
            name += known;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "x%02X", byte);
            name += code;
        }
    }
    return name.empty() ? "Nothing" : name;
}

// The test name from the case's PrintTo text: its words, each begun with a
// capital, joined ("on the first tee" gives OnTheFirstTee). Two cases of one
// list must print differently (the test program stops when names repeat).
// A longer name than kLongestCaseName is cut and given the case's number, so
// that CTest's list stays inside 80 columns; the test list and a failure
// still show the whole case.
inline constexpr size_t kLongestCaseName = 24;

struct CaseNames {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        bool wordStart = true;
        for (const char c : ::testing::PrintToString(info.param)) {
            const auto byte = static_cast<unsigned char>(c);
            if (!std::isalnum(byte)) {
                wordStart = true;
                continue;
            }
            name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
            wordStart = false;
        }
        if (name.size() > kLongestCaseName) {
            const std::string number = "_" + std::to_string(info.index);
            name = name.substr(0, kLongestCaseName - number.size()) + number;
        }
        return name;
    }
};

}  // namespace kestrel::testing
