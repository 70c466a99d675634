// SPDX-License-Identifier: GPL-2.0-or-later
// The values of drop-file fields (drop_file_fields.h).
#include "dropfiles/drop_file_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/session_state.h"
#include "dropfiles/drop_file_lines.h"

namespace kestrel {

namespace {

// The leading decimal number of a text (blanks before it skipped), or 0.
double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    const std::string number(text.substr(start, i - start));
    if (i == digits || number == "-." || number == "+." || number == ".") return 0;
    return std::strtod(number.c_str(), nullptr);
}

long RoundedWithin(std::string_view text, long low, long high, ErrorPlace stageNumber, int lineNumber,
                   const std::string& path) {
    // Halves go to the even neighbour (the default rounding mode).
    const double rounded = std::nearbyint(LeadingNumber(text));
    if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) {
        constexpr size_t kShownDigits = 40;
        std::string number(text.substr(0, kShownDigits));
        if (text.size() > kShownDigits) number += "...";
        ReportDropFileContents(ErrorCode::Overflow, stageNumber, lineNumber,
                               "the number \"" + number + "\" is not within " + std::to_string(low) + " to " +
                                   std::to_string(high),
                               path);
    }
    return static_cast<long>(rounded);
}

}  // namespace

int16_t DropNumber16(std::string_view text, ErrorPlace stageNumber, int lineNumber, const std::string& path) {
    return static_cast<int16_t>(RoundedWithin(text, INT16_MIN, INT16_MAX, stageNumber, lineNumber, path));
}

int32_t DropNumber32(std::string_view text, ErrorPlace stageNumber, int lineNumber, const std::string& path) {
    return static_cast<int32_t>(RoundedWithin(text, INT32_MIN, INT32_MAX, stageNumber, lineNumber, path));
}

long NumericValue(std::string_view text) {
    const double rounded = std::nearbyint(LeadingNumber(text));
    return static_cast<long>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

int16_t HoursMinutes(std::string_view text) {
    const std::string_view hours = text.substr(0, std::min<size_t>(2, text.size()));
    const std::string_view minutes = text.size() >= 2 ? text.substr(text.size() - 2) : text;
    return static_cast<int16_t>(std::nearbyint(LeadingNumber(hours)) * 60 + std::nearbyint(LeadingNumber(minutes)));
}

std::string CurrentHoursMinutes() { return TimeText().substr(0, 5); }

std::string CurrentShortDate() {
    const std::string date = DateText();  // mm-dd-yyyy
    return date.substr(0, 6) + date.substr(8, 2);
}

int16_t ComPortNumber(std::string_view text, PortColon colon) {
    if (text.substr(0, 3) != "COM") return 0;
    std::string_view number = text.substr(3);
    const bool hasColon = !number.empty() && number.back() == ':';
    if (hasColon) number.remove_suffix(1);
    if ((colon == PortColon::Required && !hasColon) || (colon == PortColon::None && hasColon)) return 0;
    if (number.empty() || number.size() > 3) return 0;
    int value = 0;
    for (const char digit : number) {
        if (digit < '0' || digit > '9') return 0;
        value = value * 10 + (digit - '0');
    }
    return static_cast<int16_t>(value);
}

}  // namespace kestrel
