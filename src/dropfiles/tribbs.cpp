// SPDX-License-Identifier: GPL-2.0-or-later
// TRIBBS.SYS: 18 lines taken as read (blanks included), written back whole.
#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {
constexpr ErrorPlace kStage = ErrorPlace::TriBbs;
constexpr int kLineCount = 18;
}  // namespace

void ReadTribbsSys(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kStage);
    const auto line = ReadDropFileLines(s.DropFilePath, kLineCount, false, kStage);
    KeepLines(line, s);
    const auto n16 = [&](int i) { return DropNumber16(line[static_cast<size_t>(i)], kStage, i, s.DropFilePath); };

    s.UserRecordNumber = n16(1);
    s.UserName = line[2];
    const size_t blank = line[2].find(' ');
    if (blank != std::string::npos) s.FirstName = line[2].substr(0, blank);
    s.Password = line[3];
    s.SecurityLevel = DropNumber32(line[4], kStage, 4, s.DropFilePath);
    s.ExpertMode = Trim(line[5]);
    s.AnsiDetected = Trim(line[6]) == "Y" ? -1 : 0;
    s.MinutesLeft = n16(7);
    s.HomePhone = line[8];
    s.Location = line[9];
    s.Birthday = line[10];
    s.NodeNumber = n16(11);
    s.ComPort = n16(12);
    // Only an exact "0" marks a local caller; "0 " does not.
    s.ConnectBaud = line[13] == "0" ? "LOCAL" : line[13];
    s.LockedBaud = line[14] == "0" ? s.ConnectBaud : line[14];
    s.ErrorCorrecting = Trim(line[16]) == "Y" ? -1 : 0;
    s.SysopName = Trim(line[18]);

    s.LocalScreenOn = -1;
    SetTimeOfCallNow(s);
    s.TimesOn = 1;
    s.LastDateCalled = "01-01-80";
}

void WriteTribbsSys(const CallerRecord& s) {
    const auto zeroWhenLocal = [](const std::string& speed) { return speed == "LOCAL" ? std::string("0") : speed; };
    const std::vector<std::string> lines = {
        NumberLine(s.UserRecordNumber),
        s.UserName,
        s.Password,
        NumberLine(s.SecurityLevel),
        s.ExpertMode,
        YesNo(s.AnsiDetected == -1),
        NumberLine(s.MinutesRemaining),
        s.HomePhone,
        s.Location,
        s.Birthday,
        NumberLine(s.NodeNumber),
        NumberLine(s.ComPort),
        zeroWhenLocal(s.ConnectBaud),
        zeroWhenLocal(s.LockedBaud),
        KeptLine(s, 15),
        YesNo(s.ErrorCorrecting != 0),
        KeptLine(s, 17),
        s.SysopName,
    };
    WriteDropFileLines(s.DropFilePath, lines, kStage);
}

}  // namespace kestrel
