// SPDX-License-Identifier: GPL-2.0-or-later
// A drop file as lines (drop_file_lines.h).
#include "dropfiles/drop_file_lines.h"

#include "core/fatal_error.h"
#include "core/local_drawing.h"
#include "core/text.h"
#include "platform/files/file_errors.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"

namespace kestrel {

void ReportDropFileContents(ErrorCode code, ErrorPlace stageNumber, int lineNumber, const std::string& what,
                            const std::string& path) {
    std::string where = ResolvePath(path);
    if (lineNumber > 0) where += " line " + std::to_string(lineNumber);
    ReportFatalError(code, stageNumber, FaultDetail{"reading", where, what});
}

void CheckDropFileExists(const std::string& Path, ErrorPlace StageNumber) {
    const FileResult found = FindRegularFile(ResolvePath(Path), "opening the drop file");
    if (!found.Failed()) return;
    LocalConsole& console = Console();
    console.SetColor(7, 0);
    console.Clear();
    LocalBell();
    console.SetCursor(19, 20);
    console.SetColor(12, 0);
    console.Write("Error reading System File!!");
    console.SetColor(15, 0);
    // Three seconds, or less when a key is pressed.
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + 3000;
    while (clock.MonotonicMs() < deadline) {
        if (!LocalKeyboard().ReadKey().empty()) break;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - clock.MonotonicMs()), true, false);
    }
    ReportFatalError(found, StageNumber);
}

std::vector<std::string> ReadDropFileLines(const std::string& path, int lineCount, bool trim, ErrorPlace stageNumber) {
    FileResult opened;
    auto file = LineReader::Open(path, opened);
    if (!file) ReportFatalError(opened, stageNumber);
    std::vector<std::string> lines(static_cast<size_t>(lineCount) + 1);
    for (int n = 1; n <= lineCount; ++n) {
        std::string line;
        if (!file->ReadLine(line)) break;
        lines[static_cast<size_t>(n)] = trim ? Trim(line) : line;
    }
    return lines;
}

void WriteDropFileLines(const std::string& path, const std::vector<std::string>& lines, ErrorPlace stageNumber) {
    std::string contents;
    for (const std::string& line : lines) {
        contents += line;
        contents += "\r\n";
    }
    const FileResult written = WriteFileAtomic(path, contents);
    if (written.Failed()) ReportFatalError(written, stageNumber);
}

}  // namespace kestrel
