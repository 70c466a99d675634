// SPDX-License-Identifier: GPL-2.0-or-later
// DOOR.SYS: 52 trimmed lines, read at start and written back: 32 lines, the
// 33rd when the file named the main folder, up to the 52nd when it named the
// general folder too.
#include <string>
#include <vector>

#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"

namespace kestrel {

namespace {
constexpr ErrorPlace kDoorSysStage = ErrorPlace::DoorSys;

int16_t Flag(const std::string& line) { return line == "Y" ? -1 : 0; }

std::string DoorSysDate(const std::string& text) {
    // Characters 1-2, "-", characters 4-5, "-", the last two characters.
    const auto part = [&](size_t from, size_t count) { return from < text.size() ? text.substr(from, count) : ""; };
    const std::string last2 = text.size() >= 2 ? text.substr(text.size() - 2) : text;
    return part(0, 2) + "-" + part(3, 2) + "-" + last2;
}
}  // namespace

void ReadDoorSys(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kDoorSysStage);
    const auto line = ReadDropFileLines(s.DropFilePath, 52, true, kDoorSysStage);
    const auto n16 = [&](int i) {
        return DropNumber16(line[static_cast<size_t>(i)], kDoorSysStage, i, s.DropFilePath);
    };
    const auto n32 = [&](int i) {
        return DropNumber32(line[static_cast<size_t>(i)], kDoorSysStage, i, s.DropFilePath);
    };

    s.ConnectBaudText = line[2];
    s.ConnectBaud = line[2];
    s.ComPortText = line[1];
    s.ComPort = ComPortNumber(line[1], PortColon::Required);
    if (s.ComPort == 0) {
        s.ConnectBaud = "LOCAL";
    }
    s.DataBits = n16(3);
    s.NodeNumber = n16(4);
    s.LockedBaud = line[5];
    s.LocalScreenOn = Flag(line[6]);
    s.PrinterOn = Flag(line[7]);
    s.PageBell = Flag(line[8]);
    s.CallerAlarm = Flag(line[9]);
    s.UserName = line[10];
    s.Location = line[11];
    s.HomePhone = line[12];
    s.WorkPhone = line[13];
    s.Password = line[14];
    s.SecurityLevel = n32(15);
    s.TimesOn = n16(16);
    s.LastDateCalled = DoorSysDate(line[17]);
    s.MinutesLeft = n16(19);
    s.GraphicsMode = line[20];
    s.AnsiGraphics = line[20] == "GR" ? -1 : 0;
    s.ScreenLength = n16(21);
    s.ExpertMode = line[22];
    s.ConferencesRegistered = line[23];
    s.ConferenceExited = line[24];
    s.ExpirationDate = line[25];
    s.UserRecordNumber = n16(26);
    s.DefaultProtocol = line[27];
    s.TotalUploads = n32(28);
    s.TotalDownloads = n32(29);
    s.DailyDownloadK = n32(30);
    s.MaxDailyDownloadK = n32(31);
    s.Birthday = line[32];
    s.MainDirPath = line[33];
    s.GenDirPath = line[34];
    s.SysopNameFromDropFile = line[35];
    s.Alias = line[36];
    s.EventTime = line[37];
    s.ErrorCorrecting = line[38] == "Y" ? -1 : 0;
    s.AnsiSupportedText = line[39];
    s.RecordLockingText = line[40];
    s.DefaultColor = n16(41);
    s.TimeCredits = n16(42);
    s.LastNewFilesScan = line[43];
    s.TimeOfCall = line[44];
    s.CallStartMinute = HoursMinutes(line[44]);
    s.TimeOfLastCall = line[45];
    s.MaxDailyFiles = n16(46);
    s.FilesDownloadedToday = n32(47);
    s.TotalKUploaded = n32(48);
    s.TotalKDownloaded = n32(49);
    s.Comment = line[50];
    s.DoorsOpened = n16(51);
    s.MessagesLeft = n16(52);
    if (s.TimeOfCall.empty()) {
        s.TimeOfCall = CurrentHoursMinutes();
        s.CallStartMinute = HoursMinutes(s.TimeOfCall);
    }
}

void WriteDoorSys(const CallerRecord& s) {
    const auto yn = [](int16_t flag) { return YesNo(flag == -1); };
    const auto num = [](long value) { return std::to_string(value); };
    std::vector<std::string> lines = {
        s.ComPortText,
        s.ConnectBaudText,
        num(s.DataBits),
        num(s.NodeNumber),
        s.LockedBaud,
        yn(s.LocalScreenOn),
        yn(s.PrinterOn),
        yn(s.PageBell),
        yn(s.CallerAlarm),
        s.UserName,
        s.Location,
        s.HomePhone,
        s.WorkPhone,
        s.Password,
        num(s.SecurityLevel),
        num(s.TimesOn),
        s.LastDateCalled,
        // Seconds and minutes left say the same time: a BBS may read either.
        num(60L * s.MinutesRemaining),
        num(s.MinutesRemaining),
        s.GraphicsMode,
        num(s.ScreenLength),
        s.ExpertMode,
        s.ConferencesRegistered,
        TrimLeft(s.ConferenceExited),
        s.ExpirationDate,
        num(s.UserRecordNumber),
        s.DefaultProtocol,
        num(s.TotalUploads),
        num(s.TotalDownloads),
        num(s.DailyDownloadK),
        num(s.MaxDailyDownloadK),
        s.Birthday,
    };
    if (!s.MainDirPath.empty()) {
        lines.push_back(s.MainDirPath);
        if (!s.GenDirPath.empty()) {
            const std::vector<std::string> rest = {
                s.GenDirPath,
                s.SysopNameFromDropFile,
                s.Alias,
                s.EventTime,
                YesNo(s.ErrorCorrecting != 0),
                s.AnsiSupportedText,
                s.RecordLockingText,
                num(s.DefaultColor),
                num(s.TimeCredits),
                s.LastNewFilesScan,
                s.TimeOfCall,
                s.TimeOfLastCall,
                num(s.MaxDailyFiles),
                num(s.FilesDownloadedToday),
                num(s.TotalKUploaded),
                num(s.TotalKDownloaded),
                s.Comment,
                num(s.DoorsOpened),
                num(s.MessagesLeft),
            };
            lines.insert(lines.end(), rest.begin(), rest.end());
        }
    }
    WriteDropFileLines(s.DropFilePath, lines, kDoorSysStage);
}

}  // namespace kestrel
