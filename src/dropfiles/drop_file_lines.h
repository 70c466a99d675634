// SPDX-License-Identifier: GPL-2.0-or-later
// A drop file as lines, for every reader and writer: the existence check,
// the reading of its lines, the whole-file write-back and the fatal report
// of contents that cannot be used.
#pragma once

#include <string>
#include <vector>

#include "platform/host/error_codes.h"

namespace kestrel {

// Returns when the file exists as a regular file; otherwise shows "Error
// reading System File!!", waits and ends through ReportFatalError with the
// failure (FileNotFound for a missing file; a directory, a FIFO or a device
// is named as what it is) and StageNumber.
void CheckDropFileExists(const std::string& Path, ErrorPlace StageNumber);

// Reads up to lineCount lines (a line ends at CR LF, LF or CR). Lines past the
// end of the file are empty. Leading and trailing blanks are removed when
// trim is set. A file that cannot be read ends through ReportFatalError with
// the stage number.
std::vector<std::string> ReadDropFileLines(const std::string& path, int lineCount, bool trim, ErrorPlace stageNumber);

// A drop file whose contents cannot be used: ends through ReportFatalError
// (code, stageNumber) with the file (path), the line (lineNumber; 0 for none, as in a record) and what was
// wrong, for the sysop to mend.
[[noreturn]] void ReportDropFileContents(ErrorCode code, ErrorPlace stageNumber, int lineNumber,
                                         const std::string& what, const std::string& path);

// Writes the lines, each followed by CR LF, replacing the file atomically.
// A failure ends through ReportFatalError with the stage number.
void WriteDropFileLines(const std::string& path, const std::vector<std::string>& lines, ErrorPlace stageNumber);

}  // namespace kestrel
