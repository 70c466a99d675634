// SPDX-License-Identifier: GPL-2.0-or-later
// CHAIN.TXT: up to 29 trimmed lines, read only.
#include "core/fatal_error.h"
#include "core/caller_record.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {
constexpr ErrorPlace kStage = ErrorPlace::Chain;
constexpr int kLineCount = 29;
}  // namespace

void ReadChainTxt(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kStage);
    const auto line = ReadDropFileLines(s.DropFilePath, kLineCount, true, kStage);
    const auto n32 = [&](int i) { return DropNumber32(line[static_cast<size_t>(i)], kStage, i, s.DropFilePath); };

    s.UserRecordNumber = DropNumber16(line[1], kStage, 1, s.DropFilePath);
    s.Alias = line[2];
    s.UserName = line[3];
    s.LastDateCalled = line[8];
    s.ScreenLength = DropNumber16(line[10], kStage, 10, s.DropFilePath);
    s.SecurityLevel = n32(11);
    if (ContainsText(line[14], "1")) s.AnsiGraphics = -1;
    // The file gives seconds; a count of minutes that does not fit is an overflow.
    const int32_t minutes = n32(16) / 60;
    if (minutes < -32768 || minutes > 32767) {
        ReportDropFileContents(ErrorCode::Overflow, kStage, 16,
                               "the seconds left give " + std::to_string(minutes) +
                                   " minutes, not within -32768 to 32767",
                               s.DropFilePath);
    }
    s.MinutesLeft = static_cast<int16_t>(minutes);
    s.ConnectBaud = ContainsText(line[20], "KB") ? std::string("LOCAL") : line[20];
    s.ComPort = DropNumber16(line[21], kStage, 21, s.DropFilePath);
    s.TotalKUploaded = n32(26);
    s.TotalUploads = n32(27);
    s.TotalKDownloaded = n32(28);
    s.TotalDownloads = n32(29);

    s.LocalScreenOn = -1;
    s.NodeNumber = 1;
    // The file does not say when the call began; the status line counts from now.
    SetTimeOfCallNow(s);
}

}  // namespace kestrel
