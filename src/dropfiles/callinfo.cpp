// SPDX-License-Identifier: GPL-2.0-or-later
// CALLINFO.BBS: 36 trimmed lines, read at start and written back whole.
#include <algorithm>
#include <array>
#include <utility>

#include "core/caller_record.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {

constexpr ErrorPlace kStage = ErrorPlace::CallInfo;
constexpr int kLineCount = 36;

// The file gives the connect speed as a one-digit code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpeedCodes = {{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

std::string SpeedFromCode(const std::string& code) {
    for (const auto& [c, speed] : kSpeedCodes) {
        if (code == c) return std::string(speed);
    }
    return code;
}

std::string CodeFromSpeed(const std::string& speed) {
    for (const auto& [code, s] : kSpeedCodes) {
        if (speed == s) return std::string(code);
    }
    return speed;
}

}  // namespace

void ReadCallinfoBbs(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kStage);
    const auto line = ReadDropFileLines(s.DropFilePath, kLineCount, true, kStage);
    KeepLines(line, s);
    const auto n16 = [&](int i) { return DropNumber16(line[static_cast<size_t>(i)], kStage, i, s.DropFilePath); };
    const auto n32 = [&](int i) { return DropNumber32(line[static_cast<size_t>(i)], kStage, i, s.DropFilePath); };

    s.NodeNumber = 1;
    s.LocalScreenOn = -1;
    s.UserName = line[1];
    s.ConnectBaud = SpeedFromCode(line[2]);
    s.Location = line[3];
    s.SecurityLevel = n32(4);
    s.MinutesLeft = n16(5);
    s.GraphicsMode = line[6];
    s.AnsiGraphics = line[6] == "COLOR" ? -1 : 0;
    s.Password = line[7];
    s.UserRecordNumber = n16(8);
    s.TimeOfCall = Trim(Part(line[11], 0, 5));
    s.CallStartMinute = HoursMinutes(s.TimeOfCall);
    s.ConferencesRegistered = line[12];
    s.FilesDownloadedToday = n32(13);
    s.MaxDailyDownloadK = n32(14);
    s.DailyDownloadK = n32(15);
    n32(16);  // kept as a number: checked now, before anything is written
    s.HomePhone = line[17];
    s.LastDateCalled = Part(line[18], 0, 8);
    std::replace(s.LastDateCalled.begin(), s.LastDateCalled.end(), '/', '-');
    s.ExpertMode = line[19];
    s.DefaultProtocol = line[20];
    s.LastNewFilesScan = line[21];
    s.TimesOn = n16(22);
    s.ScreenLength = n16(23);
    s.TotalUploads = n32(25);
    s.TotalDownloads = n32(26);
    // A local mark on line 28 or 29 overrides the speed code of line 2.
    if (SameLetters(line[28], "LOCAL")) s.ConnectBaud = "LOCAL";
    s.ComPortText = line[29];
    s.ComPort = ComPortNumber(line[29], PortColon::Optional);
    if (s.ComPort == 0) s.ConnectBaud = "LOCAL";
    s.Birthday = line[30];
    if (!line[31].empty()) s.LockedBaud = line[31];
    if (ContainsText(line[33], "MNP")) s.ErrorCorrecting = -1;
    if (!line[35].empty()) s.NodeNumber = std::max<int16_t>(n16(35), 1);
}

void WriteCallinfoBbs(const CallerRecord& s) {
    const std::vector<std::string> lines = {
        s.UserName,
        CodeFromSpeed(s.ConnectBaud),
        s.Location,
        NumberLine(s.SecurityLevel),
        NumberLine(s.MinutesRemaining),
        s.GraphicsMode,
        s.Password,
        NumberLine(s.UserRecordNumber),
        NumberLine(s.MinutesOnline),
        KeptLine(s, 10),
        KeptLine(s, 11),
        s.ConferencesRegistered,
        NumberLine(s.FilesDownloadedToday),
        NumberLine(s.MaxDailyDownloadK),
        NumberLine(s.DailyDownloadK),
        NumberLine(DropNumber32(KeptLine(s, 16), kStage, 16, s.DropFilePath)),
        s.HomePhone,
        KeptLine(s, 18),
        s.ExpertMode,
        s.DefaultProtocol,
        s.LastNewFilesScan,
        NumberLine(s.TimesOn),
        NumberLine(s.ScreenLength),
        KeptLine(s, 24),
        NumberLine(s.TotalUploads),
        NumberLine(s.TotalDownloads),
        KeptLine(s, 27),
        KeptLine(s, 28),
        s.ComPortText,
        s.Birthday,
        s.LockedBaud,
        KeptLine(s, 32),
        KeptLine(s, 33),
        KeptLine(s, 34),
        NumberLine(s.NodeNumber),
        KeptLine(s, 36),
    };
    WriteDropFileLines(s.DropFilePath, lines, kStage);
}

}  // namespace kestrel
