// SPDX-License-Identifier: GPL-2.0-or-later
// GTUSER.BBS: one line of blank-separated fields, read only. The port and
// node come from the configuration file, not from here.
#include <algorithm>
#include <array>

#include "core/fatal_error.h"
#include "core/session_state.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"
#include "platform/files/line_readers.h"
#include "platform/host/clock.h"

namespace kestrel {

namespace {

constexpr ErrorPlace kStage = ErrorPlace::GtUser;

// The security letter: digits give 62..53, capitals 52..27, small letters 26..1.
int32_t SecurityFromLetter(char letter) {
    const int code = static_cast<unsigned char>(letter);
    if (letter >= '0' && letter <= '9') return 110 - code;
    if (letter >= 'A' && letter <= 'Z') return 117 - code;
    if (letter >= 'a' && letter <= 'z') return 123 - code;
    return 63;
}

// Positions of the nine field-separating blanks. The seventh is searched from
// two places past the sixth. A line without all nine cannot be taken apart.
std::array<size_t, 10> FieldBlanks(const std::string& path, const std::string& line) {
    std::array<size_t, 10> blank{};
    blank[1] = line.find(' ');
    for (size_t k = 2; k <= 9; ++k) {
        const size_t previous = blank[k - 1];
        const size_t from = previous == std::string::npos ? previous : previous + (k == 7 ? 2 : 1);
        blank[k] = from == std::string::npos ? from : line.find(' ', from);
    }
    for (size_t k = 1; k <= 9; ++k) {
        if (blank[k] == std::string::npos) {
            ReportDropFileContents(ErrorCode::IllegalFunctionCall, kStage, 0,
                                   "the caller's line has " + std::to_string(k - 1) +
                                       " of the nine blanks between its fields",
                                   path);
        }
    }
    return blank;
}

}  // namespace

void ReadGtuserPortAndNode(CallerRecord& s, LineReader& file) {
    std::string line;
    if (file.ReadLine(line)) {
        s.ComPortText = line;
        s.ComPort = static_cast<int16_t>(std::clamp<long>(NumericValue(line), -32768, 32767));
    }
    if (file.ReadLine(line)) s.NodeNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(line), -32768, 32767));
    if (s.ComPort <= 0) s.ComPort = 1;
    if (s.NodeNumber <= 0) s.NodeNumber = 1;
}

void ReadGtuserBbs(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kStage);
    const std::string line = ReadDropFileLines(s.DropFilePath, 1, true, kStage)[1];

    s.SecurityLevel = SecurityFromLetter(line.empty() ? '\0' : line[0]);
    const auto blank = FieldBlanks(s.DropFilePath, line);
    const auto field = [&](size_t k) { return Trim(line.substr(blank[k], blank[k + 1] - blank[k])); };

    s.FirstName = field(1);
    const std::string lastName = field(2) == ";" ? std::string(" ") : field(2);
    s.UserName = s.FirstName + " " + lastName;
    const std::string speed = field(4);
    const size_t comma = speed.find(',');
    if (comma != std::string::npos) {
        s.LockedBaud = TrimLeft(speed.substr(0, comma));
        s.ConnectBaud = TrimRight(speed.substr(comma + 1));
    } else {
        s.ConnectBaud = speed;
    }
    if (ContainsText(speed, "LOCAL")) s.ConnectBaud = "LOCAL";
    if (field(5) == "ANSI") s.AnsiGraphics = -1;
    s.LastDateCalled = field(6);
    s.TimeOfCall = line.substr(line.size() >= 5 ? line.size() - 5 : 0);
    s.CallStartMinute = HoursMinutes(s.TimeOfCall);

    // The smaller allowance less the minutes the call has run; a call that
    // began before midnight has run across it, not for a negative time.
    const int32_t allowed =
        std::min(DropNumber16(field(7), kStage, 0, s.DropFilePath), DropNumber16(field(8), kStage, 0, s.DropFilePath));
    const int32_t minutesOnline = ElapsedAcrossMidnight(s.CallStartMinute, MinuteOfDay(), kMinutesPerDay);
    const int32_t minutesLeft = allowed - minutesOnline;
    if (minutesLeft < -32768 || minutesLeft > 32767) {
        ReportDropFileContents(ErrorCode::Overflow, kStage, 0,
                               "the minutes left (" + std::to_string(minutesLeft) + ") are not within -32768 to 32767",
                               s.DropFilePath);
    }
    s.MinutesLeft = static_cast<int16_t>(minutesLeft);
    s.LocalScreenOn = -1;
}

}  // namespace kestrel
