// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's record: what the drop file says about the caller and his
// call, and what the door writes back into it at the end. The drop-file
// readers fill it and the writers take it; they see nothing else of the
// session.
//
// Types follow the door's conventions: "integer" fields are 16-bit signed,
// "long" fields 32-bit signed, strings hold code page 437 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

struct CallerRecord {
    // The drop file, as the configuration names it; the writers put the
    // record back into the same file.
    std::string DropFilePath;
    // The drop file may name the sysop (TRIBBS.SYS does).
    std::string SysopName;

    // Connection.
    int16_t LocalMode = 0;
    int16_t ComPort = 0;
    std::string ComPortText;
    std::string ConnectBaud;
    std::string ConnectBaudText;
    std::string LockedBaud;
    int16_t NodeNumber = 0;
    int16_t ErrorCorrecting = 0;
    // DOOR32.SYS's comm type (0 local, 1 serial, 2 telnet socket; -1 when
    // no drop file said) and the inherited descriptor of types 1 and 2.
    int16_t CommType = -1;
    int32_t CommHandle = -1;
    // The drop file says the caller's terminal is UTF-8.
    bool DropFileSaysUtf8 = false;

    // Terminal and screens.
    int16_t LocalScreenOn = 0;
    int16_t AnsiDetected = 0;
    int16_t AnsiGraphics = 0;
    std::string GraphicsMode;
    int16_t ScreenLength = 0;

    // Sysop flags.
    int16_t PrinterOn = 0;
    int16_t PageBell = 0;
    int16_t CallerAlarm = 0;
    std::string SysopNextFlag;

    // Time keeping.
    std::string TimeOfCall;
    int16_t CallStartMinute = 0;
    int16_t MinutesLeft = 0;
    int16_t MinutesDeducted = 0;
    int16_t MinutesOnline = 0;
    int16_t MinutesRemaining = 0;

    // Caller data.
    std::string UserName;
    std::string FirstName;
    std::string Alias;
    std::string Location;
    std::string HomePhone;
    std::string WorkPhone;
    std::string Password;
    int32_t SecurityLevel = 0;
    int16_t TimesOn = 0;
    std::string LastDateCalled;
    int16_t UserRecordNumber = 0;
    int32_t TotalUploads = 0;
    int32_t TotalDownloads = 0;
    int32_t TotalKUploaded = 0;
    int32_t TotalKDownloaded = 0;
    int32_t DailyDownloadK = 0;
    int32_t MaxDailyDownloadK = 0;
    int32_t FilesDownloadedToday = 0;
    int16_t MaxDailyFiles = 0;
    int16_t TimeCredits = 0;
    int16_t DoorsOpened = 0;
    int16_t MessagesLeft = 0;
    int16_t DataBits = 0;
    int16_t DefaultColor = 0;
    std::string ExpertMode;
    std::string ConferencesRegistered;
    std::string ConferenceExited;
    std::string ExpirationDate;
    std::string DefaultProtocol;
    std::string Birthday;
    std::string MainDirPath;
    std::string GenDirPath;
    std::string SysopNameFromDropFile;
    std::string EventTime;
    std::string AnsiSupportedText;
    std::string RecordLockingText;
    std::string LastNewFilesScan;
    std::string TimeOfLastCall;
    std::string Comment;

    // Drop-file carry-over: lines not interpreted, indexed by line number 1..52.
    std::array<std::string, 53> KeptLines;

    // PCBoard family.
    std::string PcboardSysRecord;  // 128 bytes
    std::string UsersFileRecord;   // 400 bytes
    std::string UsersSysRecord;    // 258 bytes
    std::string PcboardDatPath;
    std::string UsersFilePath;
    int16_t MinutesUsedToday = 0;
};

}  // namespace kestrel
