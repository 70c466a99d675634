// SPDX-License-Identifier: GPL-2.0-or-later
// DOOR32.SYS: eleven lines, read only. The BBS hands over the caller's
// connection as an inherited descriptor (comm type 2 a telnet socket, 1 a
// serial line) or runs the door on standard input and output (type 0).
#include <algorithm>
#include <string>
#include <string_view>

#include "core/fatal_error.h"
#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {

constexpr ErrorPlace kStage = ErrorPlace::Door32Sys;
constexpr int kLineCount = 11;

// Line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 "max graphics"; every value
// but 0 has ANSI underneath. Some packages write the emulation in words
// ("ANSI"), and one that knows the caller's terminal is UTF-8 may say so
// there ("UTF8", "UTF-8").
void ReadEmulation(CallerRecord& s, const std::string& line) {
    const std::string upper = ToUpper(line);
    s.DropFileSaysUtf8 = ContainsText(upper, "UTF8") || ContainsText(upper, "UTF-8");
    const bool ansiInWords = ContainsText(upper, "ANSI") || ContainsText(upper, "AVATAR") || ContainsText(upper, "RIP");
    s.AnsiGraphics = s.DropFileSaysUtf8 || ansiInWords || NumericValue(line) != 0 ? -1 : 0;
}

[[noreturn]] void RefuseLine(const std::string& path, int number, const std::string& what) {
    ReportDropFileContents(ErrorCode::IllegalFunctionCall, kStage, number, what, path);
}

// Line 1 decides what the door does with the caller's line, so it is one of
// the three digits and nothing else: "2abc" or " 2 " could as well be a
// mistake as a telnet socket.
int16_t CommType(const std::string& path, const std::string& line) {
    if (line != "0" && line != "1" && line != "2") {
        RefuseLine(path, 1, "the comm type \"" + line + "\" is none of 0, 1 and 2");
    }
    return static_cast<int16_t>(line[0] - '0');
}

// Line 2 names the descriptor of the caller's line for types 1 and 2: a whole
// number, since a leading number of "1.5" or "7abc" would pick some other
// descriptor. Under FD and for type 0 nobody uses it (a BBS often writes -1).
int32_t CommHandle(const std::string& path, const std::string& line, bool used) {
    if (!used) return DropNumber32(line, kStage, 2, path);
    const std::string_view digits = std::string_view(line).substr(line.starts_with('-') ? 1 : 0);
    const bool whole = !digits.empty() &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!whole) RefuseLine(path, 2, "the comm handle \"" + line + "\" is no descriptor number");
    return DropNumber32(line, kStage, 2, path);
}

}  // namespace

void ReadDoor32Sys(CallerRecord& s, int16_t useFossil) {
    CheckDropFileExists(s.DropFilePath, kStage);
    auto line = ReadDropFileLines(s.DropFilePath, kLineCount, false, kStage);
    const int16_t commType = CommType(s.DropFilePath, line[1]);
    for (std::string& text : line) text = Trim(text);
    KeepLines(line, s);

    s.CommType = commType;
    s.CommHandle = CommHandle(s.DropFilePath, line[2], useFossil != 1 && commType != 0);
    s.ConnectBaudText = line[3];
    // Type 0 is a local session, unless the door runs on standard I/O (FD):
    // that is where a BBS that writes type 0 for such doors puts the caller.
    const bool local = commType == 0 && useFossil != 1;
    s.ConnectBaud = local ? std::string("LOCAL") : line[3];
    s.LockedBaud = line[3];
    s.ComPort = local ? 0 : 1;
    s.UserRecordNumber = DropNumber16(line[5], kStage, 5, s.DropFilePath);
    s.UserName = line[6];
    s.Alias = line[7];
    s.SecurityLevel = DropNumber32(line[8], kStage, 8, s.DropFilePath);
    s.MinutesLeft = DropNumber16(line[9], kStage, 9, s.DropFilePath);
    ReadEmulation(s, line[10]);
    s.NodeNumber = DropNumber16(line[11], kStage, 11, s.DropFilePath);

    // What the file does not carry.
    s.LocalScreenOn = -1;
    s.TimesOn = 1;
    s.LastDateCalled = CurrentShortDate();
    SetTimeOfCallNow(s);
}

}  // namespace kestrel
