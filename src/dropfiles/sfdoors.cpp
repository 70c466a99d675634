// SPDX-License-Identifier: GPL-2.0-or-later
// SFDOORS.DAT: 32 or 33 trimmed lines, read at start and written back whole.
#include "core/caller_record.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {

constexpr ErrorPlace kStage = ErrorPlace::SfDoors;
constexpr int kLineCount = 33;

// Seconds since midnight as hours ":" minutes, no leading zeros (36300 is 10:5).
std::string HoursColonMinutes(int32_t seconds) {
    return std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60);
}

}  // namespace

void ReadSfdoorsDat(CallerRecord& s) {
    s.LocalScreenOn = -1;
    s.LastDateCalled = CurrentShortDate();
    SetTimeOfCallNow(s);
    s.TimesOn = 1;

    CheckDropFileExists(s.DropFilePath, kStage);
    const auto line = ReadDropFileLines(s.DropFilePath, kLineCount, true, kStage);
    KeepLines(line, s);
    const auto n16 = [&](int i) { return DropNumber16(line[static_cast<size_t>(i)], kStage, i, s.DropFilePath); };
    const auto n32 = [&](int i) { return DropNumber32(line[static_cast<size_t>(i)], kStage, i, s.DropFilePath); };

    s.UserRecordNumber = n16(1);
    s.UserName = line[2];
    s.Password = line[3];
    s.FirstName = line[4];
    // Any speed fits here (115200 too); only a zero means a local caller.
    s.ConnectBaud = NumericValue(line[5]) == 0 ? "LOCAL" : line[5];
    s.ComPort = n16(6);
    s.MinutesLeft = n16(7);
    n32(8);  // kept numbers are checked now, before anything is written
    if (SameLetters(line[10], "TRUE")) {
        s.AnsiDetected = -1;
        s.AnsiGraphics = -1;
    }
    s.SecurityLevel = n32(11);
    s.TotalUploads = n32(12);
    s.TotalDownloads = n32(13);
    n16(14);
    s.TimeOfCall = HoursColonMinutes(n32(15));
    n32(16);
    s.ErrorCorrecting = SameLetters(line[21], "TRUE") ? -1 : 0;
    s.NodeNumber = n16(24);
    n32(25);
    s.FilesDownloadedToday = n32(26);
    s.MaxDailyDownloadK = n32(27);
    s.DailyDownloadK = n32(28);
    s.TotalKUploaded = n32(29);
    s.TotalKDownloaded = n32(30);
    s.HomePhone = line[31];
    s.Location = line[32];
}

void WriteSfdoorsDat(const CallerRecord& s) {
    const auto kept16 = [&](int n) { return NumberLine(DropNumber16(KeptLine(s, n), kStage, n, s.DropFilePath)); };
    const auto kept32 = [&](int n) { return NumberLine(DropNumber32(KeptLine(s, n), kStage, n, s.DropFilePath)); };
    std::vector<std::string> lines = {
        NumberLine(s.UserRecordNumber),
        s.UserName,
        s.Password,
        s.FirstName,
        s.ConnectBaud == "LOCAL" ? "0" : s.ConnectBaud,
        NumberLine(s.ComPort),
        NumberLine(s.MinutesRemaining),
        kept32(8),
        KeptLine(s, 9),
        KeptLine(s, 10),
        NumberLine(s.SecurityLevel),
        NumberLine(s.TotalUploads),
        NumberLine(s.TotalDownloads),
        kept16(14),
        kept32(15),
        kept32(16),
        KeptLine(s, 17),
        KeptLine(s, 18),
        KeptLine(s, 19),
        KeptLine(s, 20),
        s.ErrorCorrecting != 0 ? "TRUE" : "FALSE",
        KeptLine(s, 22),
        KeptLine(s, 23),
        NumberLine(s.NodeNumber),
        kept32(25),
        NumberLine(s.FilesDownloadedToday),
        NumberLine(s.MaxDailyDownloadK),
        NumberLine(s.DailyDownloadK),
        NumberLine(s.TotalKUploaded),
        NumberLine(s.TotalKDownloaded),
        s.HomePhone,
        s.Location,
    };
    if (!KeptLine(s, 33).empty()) lines.push_back(KeptLine(s, 33));
    WriteDropFileLines(s.DropFilePath, lines, kStage);
}

}  // namespace kestrel
