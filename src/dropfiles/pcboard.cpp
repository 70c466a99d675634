// SPDX-License-Identifier: GPL-2.0-or-later
// PCBOARD.SYS and USERS.SYS: binary records read at start, with the caller's
// record of the BBS user file (found through PCBOARD.DAT), and written back at
// the end. Fields the door does not change go back byte for byte.
#include "dropfiles/pcboard.h"

#include <vector>

#include <algorithm>
#include <utility>

#include "core/fatal_error.h"
#include "core/local_drawing.h"
#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/records_in_place.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr ErrorPlace kPcboardSysStage = ErrorPlace::PcboardSys;
constexpr ErrorPlace kUsersSysStage = ErrorPlace::UsersSys;
constexpr int kPcboardDatLines = 119;
constexpr int kUsersFileLine = 29;

// ---------------------------------------------------------- record fields

std::string Text(const std::string& record, size_t offset, size_t width) { return record.substr(offset, width); }
std::string Trimmed(const std::string& record, size_t offset, size_t width) {
    return Trim(Text(record, offset, width));
}

// USERS.SYS pads its texts with NULs.
std::string NulCleaned(const std::string& record, size_t offset, size_t width) {
    std::string text = Text(record, offset, width);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return Trim(text);
}

int16_t Integer(const std::string& record, size_t offset) {
    const auto low = static_cast<uint8_t>(record[offset]);
    const auto high = static_cast<uint8_t>(record[offset + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

int16_t Byte(const std::string& record, size_t offset) { return static_cast<uint8_t>(record[offset]); }

// -1 when the two characters are "-1".
int16_t Flag(const std::string& record, size_t offset) { return Text(record, offset, 2) == "-1" ? -1 : 0; }

// Left-aligned, blank-padded or cut to the width.
void PutText(std::string& record, size_t offset, size_t width, std::string_view text) {
    std::string field(text.substr(0, std::min(width, text.size())));
    field.resize(width, ' ');
    record.replace(offset, width, field);
}

// The low 16 bits, little-endian.
void PutInteger(std::string& record, size_t offset, long value) {
    const auto bits = static_cast<uint16_t>(value & 0xFFFF);
    record[offset] = static_cast<char>(bits & 0xFF);
    record[offset + 1] = static_cast<char>(bits >> 8);
}

void PutByte(std::string& record, size_t offset, long value) {
    record[offset] = static_cast<char>(static_cast<uint8_t>(value));
}

void PutFlag(std::string& record, size_t offset, int16_t flag) { PutText(record, offset, 2, flag != 0 ? "-1" : " 0"); }

// ------------------------------------------------------------------ dates

std::string Part(const std::string& text, size_t from, size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string();
}

// YYMMDD as MM-DD-YY.
std::string DateFromYymmdd(const std::string& yymmdd) {
    return Part(yymmdd, 2, 2) + "-" + Part(yymmdd, 4, 2) + "-" + Part(yymmdd, 0, 2);
}

bool IsMmDdYy(const std::string& date) { return date.size() == 8 && date[2] == '-' && date[5] == '-'; }

// ---------------------------------------------------------------- file I/O

[[noreturn]] void EndAtOnce() {
    CloseSessionFiles();
    throw SessionEnded{1};
}

std::string ReadWholeOrFail(const std::string& path, ErrorPlace stage) {
    std::string contents;
    FileResult read;
    if (!ReadWholeFile(path, contents, read)) ReportFatalError(read, stage);
    return contents;
}

// Record number (from 1) of a fixed-record file. A record that is not wholly
// inside the file is a bad record number: nothing is made up for it.
std::string ReadRecord(const std::string& path, long number, size_t size, ErrorPlace stage) {
    const std::string contents = ReadWholeOrFail(path, stage);
    if (number < 1 || contents.size() / size < static_cast<size_t>(number)) {
        ReportDropFileContents(ErrorCode::BadRecordNumber, stage, 0,
                               "record " + std::to_string(number) + " of " + std::to_string(size) +
                                   " bytes is not wholly in the file of " + std::to_string(contents.size()) + " bytes",
                               path);
    }
    return contents.substr(static_cast<size_t>(number - 1) * size, size);
}

// A file whose record 1 is replaced; whatever follows it is kept. The file
// is replaced atomically, so the BBS never finds half of it.
struct ReplacedFile {
    std::string path;
    std::string contents;
};

ReplacedFile WithFirstRecord(const std::string& path, const std::string& record, ErrorPlace stage) {
    ReplacedFile file{path, ""};
    FileResult read;
    if (!ReadWholeFile(path, file.contents, read) && read.code != ErrorCode::FileNotFound) {
        ReportFatalError(read, stage);
    }
    file.contents.replace(0, std::min(file.contents.size(), record.size()), record);
    return file;
}

// The path with its last `count` characters replaced by `name`.
std::string Beside(const std::string& path, size_t count, std::string_view name) {
    return path.substr(0, path.size() - std::min(count, path.size())) + std::string(name);
}

std::string PcboardSysBesideUsersSys(const CallerRecord& s) { return Beside(s.DropFilePath, 9, "PCBOARD.SYS"); }

// Waits up to the milliseconds, or less when a key is pressed.
void WaitForKeyOrMs(int64_t ms) {
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + ms;
    while (clock.MonotonicMs() < deadline) {
        if (!LocalKeyboard().ReadKey().empty()) break;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - clock.MonotonicMs()), true, false);
    }
}

[[noreturn]] void ReportShortPcboardSys() {
    LocalBell();
    Console().SetColor(7, 0);
    Console().Write("Error reading PCBOARD.SYS\r\n");
    WaitForKeyOrMs(4000);
    EndAtOnce();
}

// PCBOARD.DAT names the BBS user file on its line 29; the file must have
// all of its 119 lines.
void ReadPcboardDat(int kind, ErrorPlace stage, CallerRecord& s) {
    s.PcboardDatPath = GetEnvironment("PCBDAT");
    if (s.PcboardDatPath.empty()) {
        s.PcboardDatPath = kind == 1 ? Beside(Trim(s.DropFilePath), 3, "DAT")
                                     : Beside(s.DropFilePath, 9, "PCBOARD.DAT");
    }
    FileResult opened;
    const auto file = LineReader::Open(s.PcboardDatPath, opened);
    if (!file) ReportFatalError(opened, stage);
    std::string line;
    for (int n = 1; n <= kPcboardDatLines; ++n) {
        if (!file->ReadLine(line)) {
            ReportFatalError(ErrorCode::InputPastEnd, stage,
                             FaultDetail{"reading", ResolvePath(s.PcboardDatPath) + " line " + std::to_string(n),
                                         "the file ends after line " + std::to_string(n - 1) + " of the " +
                                             std::to_string(kPcboardDatLines) + " the door reads"});
        }
        if (n == kUsersFileLine) s.UsersFilePath = line;
    }
}

// ------------------------------------------------------------ the records

void TakePcboardSysFields(int kind, CallerRecord& s) {
    const std::string& r = s.PcboardSysRecord;
    s.LocalScreenOn = Flag(r, 0);
    s.PrinterOn = Flag(r, 2);
    s.PageBell = Flag(r, 4);
    s.CallerAlarm = Flag(r, 6);
    s.SysopNextFlag = Trimmed(r, 8, 1);
    s.ErrorCorrecting = Flag(r, 9);
    const bool graphics = r[11] == 'Y';
    s.GraphicsMode = graphics ? "Y" : "N";
    s.AnsiGraphics = graphics ? -1 : 0;
    s.LockedBaud = Trimmed(r, 13, 5);
    s.ConnectBaud = ToUpper(Trimmed(r, 18, 5));
    s.UserRecordNumber = Integer(r, 23);
    s.FirstName = Trimmed(r, 25, 15);
    if (kind == 1) s.Password = Trimmed(r, 40, 12);
    s.CallStartMinute = Integer(r, 52);
    s.TimeOfCall = Text(r, 56, 5);
    s.ConferenceExited = Text(r, 65, 1);
    if (kind == 1) s.UserName = Trimmed(r, 84, 25);
    s.MinutesLeft = Integer(r, 109);
    s.NodeNumber = Byte(r, 111);
    s.ComPort = r[125] >= '0' && r[125] <= '9' ? static_cast<int16_t>(r[125] - '0') : 0;
}

void TakeUsersFileFields(int kind, CallerRecord& s) {
    const std::string& r = s.UsersFileRecord;
    if (kind == 1) {
        s.Location = Trimmed(r, 25, 24);
        s.WorkPhone = Trimmed(r, 61, 13);
        s.HomePhone = Trimmed(r, 74, 13);
        s.ExpertMode = Text(r, 98, 1);
        s.DefaultProtocol = Text(r, 99, 1);
        s.SecurityLevel = Byte(r, 107);
        s.TimesOn = Integer(r, 108);
        s.ScreenLength = Byte(r, 110);
        s.TotalUploads = Integer(r, 111);
        s.TotalDownloads = Integer(r, 113);
        s.Comment = Text(r, 123, 30);
    }
    s.LastDateCalled = DateFromYymmdd(Trimmed(r, 87, 6));
    s.LastNewFilesScan = Text(r, 101, 6);
    s.ExpirationDate = Text(r, 185, 6);
}

void TakeUsersSysFields(CallerRecord& s) {
    const std::string& r = s.UsersSysRecord;
    s.UserName = NulCleaned(r, 40, 26);
    s.Location = NulCleaned(r, 66, 25);
    s.Password = NulCleaned(r, 91, 13);
    // The phones are NUL-padded too; NULs must not reach the user file.
    s.WorkPhone = NulCleaned(r, 104, 14);
    s.HomePhone = NulCleaned(r, 118, 14);
    s.ExpertMode = r[140] == 1 ? "Y" : "N";
    s.DefaultProtocol = Text(r, 141, 1);
    s.SecurityLevel = Integer(r, 145);
    s.TimesOn = Integer(r, 147);
    s.ScreenLength = Byte(r, 149);
    s.TotalUploads = Integer(r, 150);
    s.TotalDownloads = Integer(r, 152);
    s.Comment = NulCleaned(r, 158, 31);
    s.MinutesUsedToday = Integer(r, 220);
}

std::string UsersFileRecordToWrite(const CallerRecord& s) {
    std::string r = s.UsersFileRecord;
    PutText(r, 25, 24, s.Location);
    PutText(r, 61, 13, s.WorkPhone);
    PutText(r, 74, 13, s.HomePhone);
    // A date that did not come out as MM-DD-YY (a blank or damaged field)
    // keeps the bytes it was read from.
    if (IsMmDdYy(s.LastDateCalled)) {
        const std::string& d = s.LastDateCalled;
        PutText(r, 87, 6, d.substr(6, 2) + d.substr(0, 2) + d.substr(3, 2));
    }
    PutText(r, 98, 1, s.ExpertMode);
    PutText(r, 99, 1, s.DefaultProtocol);
    PutText(r, 101, 6, s.LastNewFilesScan);
    PutByte(r, 107, s.SecurityLevel);
    PutInteger(r, 108, s.TimesOn);
    PutByte(r, 110, s.ScreenLength);
    PutInteger(r, 111, s.TotalUploads);
    PutInteger(r, 113, s.TotalDownloads);
    PutText(r, 123, 30, s.Comment);
    PutText(r, 185, 6, s.ExpirationDate);
    return r;
}

std::string PcboardSysRecordToWrite(int kind, const CallerRecord& s) {
    std::string r = s.PcboardSysRecord;
    PutFlag(r, 0, s.LocalScreenOn);
    PutFlag(r, 2, s.PrinterOn);
    PutFlag(r, 4, s.PageBell);
    PutFlag(r, 6, s.CallerAlarm);
    PutText(r, 8, 1, s.SysopNextFlag);
    PutText(r, 11, 1, s.GraphicsMode);
    PutInteger(r, 54, s.MinutesOnline);
    if (kind == 1) PutText(r, 80, 4, Trimmed(r, 80, 4));
    PutInteger(r, 109, s.MinutesRemaining);
    return r;
}

std::string UsersSysRecordToWrite(const CallerRecord& s) {
    std::string r = s.UsersSysRecord;
    PutByte(r, 39, 1);
    PutText(r, 134, 6, CurrentHoursMinutes() + " ");
    PutText(r, 141, 1, s.DefaultProtocol);
    PutInteger(r, 145, s.SecurityLevel);
    PutByte(r, 149, s.ScreenLength);
    PutInteger(r, 150, s.TotalUploads);
    PutInteger(r, 152, s.TotalDownloads);
    PutInteger(r, 220, static_cast<long>(s.MinutesDeducted) + s.MinutesUsedToday);
    PutInteger(r, 222, DayNumberOfYymmdd(s.ExpirationDate));
    return r;
}

void WritePcboardFamily(int kind, const CallerRecord& s) {
    const ErrorPlace stage = kind == 1 ? kPcboardSysStage : kUsersSysStage;
    // Everything that can be refused is refused before the first byte goes out.
    if (s.PcboardSysRecord.size() != kPcboardSysRecordSize || s.UsersFileRecord.size() != kUsersFileRecordSize ||
        (kind == 2 && s.UsersSysRecord.size() != kUsersSysRecordSize)) {
        ReportFatalError(ErrorCode::IllegalFunctionCall, stage);
    }
    for (const auto& [what, value] : {std::pair{"security level", static_cast<long>(s.SecurityLevel)},
                                      std::pair{"screen length", static_cast<long>(s.ScreenLength)}}) {
        if (value < 0 || value > 255) {
            ReportFatalError(ErrorCode::Overflow, stage,
                             FaultDetail{"writing", ResolvePath(s.DropFilePath),
                                         std::string("the ") + what + " " + std::to_string(value) +
                                             " does not fit its byte (0 to 255)"});
        }
    }
    if (s.UserRecordNumber < 1) ReportFatalError(ErrorCode::BadRecordNumber, stage);
    const std::string userRecord = UsersFileRecordToWrite(s);
    const std::string pcboardSys = PcboardSysRecordToWrite(kind, s);
    const std::string usersSys = kind == 2 ? UsersSysRecordToWrite(s) : std::string();

    // The user file is shared by the whole BBS: exactly this one record is
    // written, in place, and never past the end of the file.
    const long offset = static_cast<long>(s.UserRecordNumber - 1) * static_cast<long>(kUsersFileRecordSize);
    std::vector<ReplacedFile> replaced = {
        WithFirstRecord(kind == 1 ? s.DropFilePath : PcboardSysBesideUsersSys(s), pcboardSys, stage)};
    if (kind == 2) replaced.push_back(WithFirstRecord(s.DropFilePath, usersSys, stage));

    // Every file must be writable before the first is changed, so that a
    // refusal never leaves the BBS with some of them new and some old.
    FileResult error = CheckWritableInPlace(s.UsersFilePath, offset, userRecord.size());
    for (const ReplacedFile& file : replaced) {
        if (!error.Failed()) error = CheckReplaceable(file.path);
    }
    if (error.Failed()) ReportFatalError(error, stage);

    // The new files are written and synced beside the old ones before the
    // user record changes: a full disk is found while every file is still
    // as it was. The temporaries go with the fatal error.
    std::vector<PreparedReplacement> prepared(replaced.size());
    for (size_t i = 0; i < replaced.size(); ++i) {
        error = prepared[i].Prepare(replaced[i].path, replaced[i].contents);
        if (error.Failed()) ReportFatalError(error, stage);
    }
    std::string oldRecord;
    error = ReadInPlace(s.UsersFilePath, offset, userRecord.size(), oldRecord);
    if (!error.Failed()) error = WriteInPlace(s.UsersFilePath, offset, userRecord);
    if (error.Failed()) ReportFatalError(error, stage);
    for (PreparedReplacement& file : prepared) {
        error = file.Commit();
        if (!error.Failed()) continue;
        // The record goes back, so that it agrees with the drop files again.
        WriteInPlace(s.UsersFilePath, offset, oldRecord);
        ReportFatalError(error, stage);
    }
}

}  // namespace

int32_t DayNumber(int Year, int Month, int Day) {
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t years = static_cast<int64_t>(Year) - 1900;
    const int64_t monthDays = Month >= 1 && Month <= 12 ? kDaysBefore[Month - 1] : 0;
    return static_cast<int32_t>(years * 36525 / 100 + Day + monthDays);
}

int32_t DayNumberOfYymmdd(std::string_view yymmdd) {
    if (yymmdd.empty()) return 0;
    const auto number = [&](size_t from) {
        return from < yymmdd.size() ? static_cast<int>(NumericValue(yymmdd.substr(from, 2))) : 0;
    };
    return DayNumber(1900 + number(0), number(2), number(4));
}

void ReadPcboardSys(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kPcboardSysStage);
    s.PcboardSysRecord = ReadRecord(s.DropFilePath, 1, kPcboardSysRecordSize, kPcboardSysStage);
    TakePcboardSysFields(1, s);
    if (s.ConnectBaud.empty()) EndAtOnce();
    ReadPcboardDat(1, kPcboardSysStage, s);
    s.UsersFileRecord = ReadRecord(s.UsersFilePath, s.UserRecordNumber, kUsersFileRecordSize, kPcboardSysStage);
    TakeUsersFileFields(1, s);
}

void ReadUsersSys(CallerRecord& s) {
    const std::string pcboardSys = ReadWholeOrFail(PcboardSysBesideUsersSys(s), kUsersSysStage);
    if (pcboardSys.size() < kPcboardSysRecordSize) ReportShortPcboardSys();
    s.PcboardSysRecord = pcboardSys.substr(0, kPcboardSysRecordSize);
    TakePcboardSysFields(2, s);
    ReadPcboardDat(2, kUsersSysStage, s);
    s.UsersFileRecord = ReadRecord(s.UsersFilePath, s.UserRecordNumber, kUsersFileRecordSize, kUsersSysStage);
    TakeUsersFileFields(2, s);
    s.UsersSysRecord = ReadRecord(s.DropFilePath, 1, kUsersSysRecordSize, kUsersSysStage);
    TakeUsersSysFields(s);
}

void WritePcboardSys(const CallerRecord& s) { WritePcboardFamily(1, s); }
void WriteUsersSys(const CallerRecord& s) { WritePcboardFamily(2, s); }

}  // namespace kestrel
