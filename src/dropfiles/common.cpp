// SPDX-License-Identifier: GPL-2.0-or-later
#include "dropfiles/common.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "door/core/fatal_error.h"
#include "door/core/session_state.h"
#include "door/core/text.h"
#include "dropfiles/drop_files.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// The leading decimal number of a text (blanks before it skipped), or 0.
double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Marks the place after the sign, so that a text with neither digit nor point can be told from
    // a number below.
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    // Just the sign, digits and point reach strtod, so "12abc" gives 12 and "1e5" gives 1: an
    // exponent is not read.
    const std::string number(text.substr(start, i - start));
    // A lone point has moved i past digits, so the texts made of a point and perhaps a sign are
    // named one by one.
    if (i == digits || number == "-." || number == "+." || number == ".") return 0;
    return std::strtod(number.c_str(), nullptr);
}

// Rounds first and tests the range afterwards: for 16 bits "32767.4" becomes 32767 and passes,
// while "32767.5" goes to the even 32768 and is refused. "2.5" gives 2 and "3.5" gives 4.
long RoundedWithin(std::string_view text, long low, long high, ErrorPlace stageNumber, int lineNumber) {
    // Halves go to the even neighbour (the default rounding mode).
    const double rounded = std::nearbyint(LeadingNumber(text));
    // Written as "not inside" so that a value that compares false with everything would be refused
    // too. A run of digits too long for a double becomes infinity and also ends here.
    if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) {
        // Keeps a very long line from swamping the error message.
        constexpr size_t kShownDigits = 40;
        std::string number(text.substr(0, kShownDigits));
        if (text.size() > kShownDigits) number += "...";
        ReportDropFileContents(ErrorCode::Overflow, stageNumber, lineNumber,
                               "the number \"" + number + "\" is not within " + std::to_string(low) + " to " +
                                   std::to_string(high));
    }
    // Reached with a value in range only, since the report above does not return; converting a
    // double that does not fit would be undefined.
    return static_cast<long>(rounded);
}

}  // namespace

void ReportDropFileContents(ErrorCode code, ErrorPlace stageNumber, int lineNumber, const std::string& what,
                            const std::string& path) {
    // The path is resolved for the message, so the sysop sees which file was meant even when the
    // setting is relative.
    std::string where = ResolvePath(path.empty() ? Session().DropFilePath : path);
    if (lineNumber > 0) where += " line " + std::to_string(lineNumber);
    ReportFatalError(code, stageNumber, FaultDetail{"reading", where, what});
}

void CheckDropFileExists(const std::string& Path, ErrorPlace StageNumber) {
    if (FileExists(Path)) return;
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
    // Measured on the monotonic clock, so a change of the system time can neither stretch nor cut
    // the pause.
    const int64_t deadline = clock.MonotonicMs() + 3000;
    while (clock.MonotonicMs() < deadline) {
        if (!LocalKeyboard().ReadKey().empty()) break;
        // Waits for what is left of the pause instead of spinning: 1200 ms in, it asks for 1800.
        // The loop tests key and time again after each wake.
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - clock.MonotonicMs()), true, false);
    }
    // FileExists answers just yes or no, so the "no such file" reason is supplied here by hand.
    ReportFatalError(ErrorCode::FileNotFound, StageNumber,
                     FaultDetail{"opening the drop file", ResolvePath(Path), std::strerror(ENOENT)});
}

std::vector<std::string> ReadDropFileLines(const std::string& path, int lineCount, bool trim, ErrorPlace stageNumber) {
    FileResult opened;
    auto file = LineReader::Open(path, opened);
    // ends the run when the open failed; the loop below uses the reader without another test.
    if (!file) ReportFatalError(opened, stageNumber);
    // One element more than the lines asked for, so that line[n] is line n of the file. Element 0
    // stays empty.
    std::vector<std::string> lines(static_cast<size_t>(lineCount) + 1);
    for (int n = 1; n <= lineCount; ++n) {
        std::string line;
        // A short file is no error: the vector keeps its full size, and readers may index up to
        // lineCount without a test.
        if (!file->ReadLine(line)) break;
        lines[static_cast<size_t>(n)] = trim ? Trim(line) : line;
    }
    return lines;
}

// The range test comes before the cast, so the cast cannot wrap: "40000" ends the run instead of
// turning into a negative number.
int16_t DropNumber16(std::string_view text, ErrorPlace stageNumber, int lineNumber) {
    return static_cast<int16_t>(RoundedWithin(text, INT16_MIN, INT16_MAX, stageNumber, lineNumber));
}

int32_t DropNumber32(std::string_view text, ErrorPlace stageNumber, int lineNumber) {
    return static_cast<int32_t>(RoundedWithin(text, INT32_MIN, INT32_MAX, stageNumber, lineNumber));
}

// Unlike DropNumber16 and DropNumber32 this never ends the run: "9999999999" is held at
// 2147483647, and a text without a number gives 0.
long NumericValue(std::string_view text) {
    const double rounded = std::nearbyint(LeadingNumber(text));
    return static_cast<long>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

// Works from both ends of the text, so the separator does not matter: "18:45" and "1845" both give
// 1125, and "7:05" gives 425 because "7:" reads as 7. An empty text gives 0. Two characters reach
// 99 at most, so the sum stays within 6039 and fits 16 bits.
int16_t HoursMinutes(std::string_view text) {
    const std::string_view hours = text.substr(0, std::min<size_t>(2, text.size()));
    const std::string_view minutes = text.size() >= 2 ? text.substr(text.size() - 2) : text;
    return static_cast<int16_t>(std::nearbyint(LeadingNumber(hours)) * 60 + std::nearbyint(LeadingNumber(minutes)));
}

std::string CurrentHoursMinutes() { return TimeText().substr(0, 5); }

std::string CurrentShortDate() {
    const std::string date = DateText();  // mm-dd-yyyy
    // Takes "mm-dd-" with its second dash, then skips the century to the last two digits of the
    // year.
    return date.substr(0, 6) + date.substr(8, 2);
}

void WriteDropFileLines(const std::string& path, const std::vector<std::string>& lines, ErrorPlace stageNumber) {
    // The whole text is built in memory first, so that the file is replaced in a single step and
    // not line by line.
    std::string contents;
    for (const std::string& line : lines) {
        contents += line;
        contents += "\r\n";
    }
    const FileResult written = WriteFileAtomic(path, contents);
    if (written.Failed()) ReportFatalError(written, stageNumber);
}

// ---------------------------------------------------------------- DOOR.SYS

namespace {
constexpr ErrorPlace kDoorSysStage = ErrorPlace::DoorSys;
constexpr ErrorPlace kUserinfoStage = ErrorPlace::UserInfo;

// The session's flags use -1 for on. Only a capital "Y" counts; an empty line past the end of a
// short file is off.
int16_t Flag(const std::string& line) { return line == "Y" ? -1 : 0; }

// Picks by position and puts in its own dashes, so "mm/dd/yy" and "mm/dd/yyyy" both become
// "mm-dd-yy". The part helper returns an empty text past the end, where substr would throw.
std::string DoorSysDate(const std::string& text) {
    // Characters 1-2, "-", characters 4-5, "-", the last two characters.
    const auto part = [&](size_t from, size_t count) { return from < text.size() ? text.substr(from, count) : ""; };
    const std::string last2 = text.size() >= 2 ? text.substr(text.size() - 2) : text;
    return part(0, 2) + "-" + part(3, 2) + "-" + last2;
}
}  // namespace

// With Required, "COM2:" gives 2 and "COM2" gives 0; with Optional both give 2. The match is
// case-sensitive, and callers take 0 to mean a local session.
int16_t ComPortNumber(std::string_view text, PortColon colon) {
    if (text.substr(0, 3) != "COM") return 0;
    std::string_view number = text.substr(3);
    const bool hasColon = !number.empty() && number.back() == ':';
    if (hasColon) number.remove_suffix(1);
    if ((colon == PortColon::Required && !hasColon) || (colon == PortColon::None && hasColon)) return 0;
    // Three digits at most keep the value at 999 or below, so neither the sum nor the 16-bit cast
    // can overflow.
    if (number.empty() || number.size() > 3) return 0;
    int value = 0;
    for (const char digit : number) {
        if (digit < '0' || digit > '9') return 0;
        value = value * 10 + (digit - '0');
    }
    return static_cast<int16_t>(value);
}

void ReadDoorSys() {
    SessionState& s = Session();
    CheckDropFileExists(s.DropFilePath, kDoorSysStage);
    const auto line = ReadDropFileLines(s.DropFilePath, 52, true, kDoorSysStage);
    const auto n16 = [&](int i) { return DropNumber16(line[static_cast<size_t>(i)], kDoorSysStage, i); };
    const auto n32 = [&](int i) { return DropNumber32(line[static_cast<size_t>(i)], kDoorSysStage, i); };

    s.ConnectBaudText = line[2];
    s.ConnectBaud = line[2];
    s.ComPortText = line[1];
    s.ComPort = ComPortNumber(line[1], PortColon::Required);
    if (s.ComPort == 0) {
        s.ConnectBaud = "LOCAL";
    }
    s.DataBitsText = line[3];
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
    // The session holds the dashed form, and that form is what WriteDoorSys writes.
    s.LastDateCalled = DoorSysDate(line[17]);
    s.SecondsLeftText = line[18];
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

void WriteDoorSys() {
    const SessionState& s = Session();
    // The reverse of Flag: -1 alone gives "Y". ErrorCorrecting is tested for non-zero instead.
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
    // The two paths decide the length: 32 lines without a main directory, 33 with that alone, 52
    // with both. A BBS that wrote a short file so gets a short one back.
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

// ------------------------------------------------------------ USERINFO.DAT

void ReadUserinfoDat() {
    SessionState& s = Session();
    CheckDropFileExists(s.DropFilePath, kUserinfoStage);
    const auto line = ReadDropFileLines(s.DropFilePath, 19, true, kUserinfoStage);
    // All 19 lines are kept, including those copied to session fields, since WriteUserinfoDat asks
    // for them by line number.
    for (int n = 1; n <= 19; ++n) s.KeptLines[static_cast<size_t>(n)] = line[static_cast<size_t>(n)];
    s.UserName = line[1];
    s.ConnectBaud = line[2];
    s.AnsiSupportedText = line[4];
    s.ErrorCorrecting = line[5] == "Y" ? -1 : 0;
    s.TimeOfCall = Trim(line[6].substr(0, std::min<size_t>(5, line[6].size())));
    s.CallStartMinute = HoursMinutes(s.TimeOfCall);
    s.MinutesLeft = DropNumber16(line[8], kUserinfoStage, 8);
    // Kept lines marked as numbers are checked now, before anything is written.
    for (int n : {10, 11, 13}) DropNumber16(line[static_cast<size_t>(n)], kUserinfoStage, n);
    for (int n : {17, 18}) DropNumber32(line[static_cast<size_t>(n)], kUserinfoStage, n);
    s.Alias = line[15];
    s.LastNewFilesScan = line[19];
}

void WriteUserinfoDat() {
    const SessionState& s = Session();
    const auto kept = [&](int n) { return s.KeptLines[static_cast<size_t>(n)]; };
    // Kept numbers are written in plain form: an empty line becomes "0" and "007" becomes "7". The
    // read has already put the same lines through the same range checks.
    const auto keptNumber16 = [&](int n) { return std::to_string(DropNumber16(kept(n), kUserinfoStage, n)); };
    const auto keptNumber32 = [&](int n) { return std::to_string(DropNumber32(kept(n), kUserinfoStage, n)); };
    const std::vector<std::string> lines = {
        s.UserName,
        s.ConnectBaud,
        kept(3),
        s.AnsiSupportedText,
        YesNo(s.ErrorCorrecting != 0),
        kept(6),
        kept(7),
        std::to_string(s.MinutesRemaining),
        kept(9),
        keptNumber16(10),
        keptNumber16(11),
        kept(12),
        keptNumber16(13),
        kept(14),
        s.Alias,
        kept(16),
        keptNumber32(17),
        keptNumber32(18),
        Trim(s.LastNewFilesScan),
    };
    WriteDropFileLines(s.DropFilePath, lines, kUserinfoStage);
}

}  // namespace kestrel
