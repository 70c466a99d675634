// SPDX-License-Identifier: GPL-2.0-or-later
// Rules every drop-file reader and writer shares: the existence check, line
// reading, number conversion and the whole-file write-back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/error_codes.h"

namespace kestrel {

// Returns when the file exists; otherwise shows "Error reading System
// File!!", waits and ends through ReportFatalError (FileNotFound, StageNumber).
void CheckDropFileExists(const std::string& Path, ErrorPlace StageNumber);

// Reads up to lineCount lines (a line ends at CR LF, LF or CR). Lines past the
// end of the file are empty. Leading and trailing blanks are removed when
// trim is set. A file that cannot be read ends through ReportFatalError with
// the stage number.
std::vector<std::string> ReadDropFileLines(const std::string& path, int lineCount, bool trim, ErrorPlace stageNumber);

// A drop file whose contents cannot be used: ends through ReportFatalError
// (code, stageNumber) with the file (the session's drop file, or path when
// given), the line (lineNumber; 0 for none, as in a record) and what was
// wrong, for the sysop to mend.
[[noreturn]] void ReportDropFileContents(ErrorCode code, ErrorPlace stageNumber, int lineNumber, const std::string& what,
                                         const std::string& path = "");

// The numeric value of a line: its leading decimal number (blanks before it
// skipped; 0 when there is none), rounded to the nearest whole number with
// halves to the even neighbour. A value that does not fit ends through
// ReportFatalError (Overflow, stageNumber), naming the drop file, the line
// (lineNumber; 0 for a field of a record) and the number.
int16_t DropNumber16(std::string_view text, ErrorPlace stageNumber, int lineNumber = 0);
int32_t DropNumber32(std::string_view text, ErrorPlace stageNumber, int lineNumber = 0);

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

// Writes the lines, each followed by CR LF, replacing the file atomically.
// A failure ends through ReportFatalError with the stage number.
void WriteDropFileLines(const std::string& path, const std::vector<std::string>& lines, ErrorPlace stageNumber);

// "Y" for -1 (or any non-zero for ErrorCorrecting-style flags), else "N".
// The serial port a drop file names: "COM" and a port number of 1 to 999,
// followed by a colon where the format has one; 0 for any other text
// ("COM0", "LOCAL", a missing or extra colon). Any number the door can map
// to a device counts, not only COM1 to COM4.
enum class PortColon { Required, Optional, None };
int16_t ComPortNumber(std::string_view text, PortColon colon);

inline std::string YesNo(bool value) { return value ? "Y" : "N"; }

}  // namespace kestrel
