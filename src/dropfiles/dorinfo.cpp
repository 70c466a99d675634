// SPDX-License-Identifier: GPL-2.0-or-later
// DORINFOx.DEF: 12 or 13 trimmed lines, read at start and written back whole.
#include <algorithm>

#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_formats.h"

namespace kestrel {

namespace {

constexpr ErrorPlace kStage = ErrorPlace::DorInfo;
constexpr int kLineCount = 13;

// The only numbers of the line formats written with a sign place.
std::string SignedNumberLine(long value) { return (value < 0 ? "" : " ") + std::to_string(value); }

// The node is the digit in DORINFO<n>.DEF; anything else is node 1.
int16_t NodeFromName(const std::string& path) {
    const std::string last12 = path.size() > 12 ? path.substr(path.size() - 12) : path;
    const long digit = NumericValue(Part(last12, 7, 1));
    return static_cast<int16_t>(std::max(digit, 1L));
}

}  // namespace

void ReadDorinfoDef(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kStage);
    const auto line = ReadDropFileLines(s.DropFilePath, kLineCount, true, kStage);
    KeepLines(line, s);

    // The speed on line 5 comes first so that a "COM0" on line 4 wins.
    const size_t blank = line[5].find(' ');
    if (blank != std::string::npos) s.ConnectBaud = line[5].substr(0, blank);
    s.ComPortText = line[4];
    if (line[4] == "COM0") {
        s.ComPort = 1;
        s.ConnectBaud = "LOCAL";
    } else {
        s.ComPort = ComPortNumber(line[4], PortColon::None);
        if (s.ComPort == 0) s.ComPort = 1;
    }
    s.RecordLockingText = line[6];
    s.FirstName = line[7];
    s.UserName = line[7] + " " + line[8];
    s.Location = line[9];
    s.GraphicsMode = line[10];
    s.AnsiGraphics = TrimLeft(line[10]) == "0" ? 0 : -1;
    s.SecurityLevel = DropNumber32(line[11], kStage, 11, s.DropFilePath);
    s.MinutesLeft = DropNumber16(line[12], kStage, 12, s.DropFilePath);

    s.NodeNumber = NodeFromName(s.DropFilePath);
    s.LocalScreenOn = -1;
    s.LockedBaud = s.ConnectBaud;
    SetTimeOfCallNow(s);
    s.TimesOn = 1;
    s.LastDateCalled = "01-01-80";
}

void WriteDorinfoDef(const CallerRecord& s) {
    std::vector<std::string> lines = {
        Trim(KeptLine(s, 1)),
        KeptLine(s, 2),
        KeptLine(s, 3),
        s.LocalMode == 1 ? std::string("COM0") : s.ComPortText,
        KeptLine(s, 5),
        s.RecordLockingText,
        s.FirstName,
        KeptLine(s, 8),
        s.Location,
        s.GraphicsMode,
        SignedNumberLine(s.SecurityLevel),
        SignedNumberLine(s.MinutesRemaining),
    };
    if (!KeptLine(s, 13).empty()) lines.push_back(KeptLine(s, 13));
    WriteDropFileLines(s.DropFilePath, lines, kStage);
}

}  // namespace kestrel
