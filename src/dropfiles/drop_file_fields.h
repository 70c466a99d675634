// SPDX-License-Identifier: GPL-2.0-or-later
// The values of drop-file fields, for every reader and writer: numbers
// (checked against their range or held within it), times of day, the date,
// the serial port a line names and the Y/N flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/error_codes.h"

namespace kestrel {

// The numeric value of a line: its leading decimal number (blanks before it
// skipped; 0 when there is none), rounded to the nearest whole number with
// halves to the even neighbour. A value that does not fit ends through
// ReportFatalError (Overflow, stageNumber), naming the drop file (path), the
// line (lineNumber; 0 for a field of a record) and the number.
int16_t DropNumber16(std::string_view text, ErrorPlace stageNumber, int lineNumber, const std::string& path);
int32_t DropNumber32(std::string_view text, ErrorPlace stageNumber, int lineNumber, const std::string& path);

// The numeric value of a text: its leading decimal number (blanks before it
// skipped, 0 when there is none), rounded to the nearest whole number with
// halves to the even neighbour, held within the 32-bit range.
long NumericValue(std::string_view text);

// hh x 60 + mm: the value of the first two characters times 60 plus the
// value of the last two characters.
int16_t HoursMinutes(std::string_view text);

// The current time as "hh:mm" and the date as "mm-dd-yy".
std::string CurrentHoursMinutes();
std::string CurrentShortDate();

// The serial port a drop file names: "COM" and a port number of 1 to 999,
// followed by a colon where the format has one; 0 for any other text
// ("COM0", "LOCAL", a missing or extra colon). Any number the door can map
// to a device counts, not only COM1 to COM4.
enum class PortColon { Required, Optional, None };
int16_t ComPortNumber(std::string_view text, PortColon colon);

// "Y" for true, else "N".
inline std::string YesNo(bool value) { return value ? "Y" : "N"; }

}  // namespace kestrel
