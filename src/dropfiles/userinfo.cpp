// SPDX-License-Identifier: GPL-2.0-or-later
// USERINFO.DAT: 19 trimmed lines, read at start and written back whole,
// with the lines the door does not use kept from the reading.
#include <algorithm>
#include <string>
#include <vector>

#include "core/caller_record.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_lines.h"
#include "dropfiles/drop_files.h"

namespace kestrel {

namespace {
constexpr ErrorPlace kUserinfoStage = ErrorPlace::UserInfo;
}  // namespace

void ReadUserinfoDat(CallerRecord& s) {
    CheckDropFileExists(s.DropFilePath, kUserinfoStage);
    const auto line = ReadDropFileLines(s.DropFilePath, 19, true, kUserinfoStage);
    for (int n = 1; n <= 19; ++n) s.KeptLines[static_cast<size_t>(n)] = line[static_cast<size_t>(n)];
    s.UserName = line[1];
    s.ConnectBaud = line[2];
    s.AnsiSupportedText = line[4];
    s.ErrorCorrecting = line[5] == "Y" ? -1 : 0;
    s.TimeOfCall = Trim(line[6].substr(0, std::min<size_t>(5, line[6].size())));
    s.CallStartMinute = HoursMinutes(s.TimeOfCall);
    s.MinutesLeft = DropNumber16(line[8], kUserinfoStage, 8, s.DropFilePath);
    // Kept lines marked as numbers are checked now, before anything is written.
    for (int n : {10, 11, 13}) DropNumber16(line[static_cast<size_t>(n)], kUserinfoStage, n, s.DropFilePath);
    for (int n : {17, 18}) DropNumber32(line[static_cast<size_t>(n)], kUserinfoStage, n, s.DropFilePath);
    s.Alias = line[15];
    s.LastNewFilesScan = line[19];
}

void WriteUserinfoDat(const CallerRecord& s) {
    const auto kept = [&](int n) { return s.KeptLines[static_cast<size_t>(n)]; };
    const auto keptNumber16 = [&](int n) {
        return std::to_string(DropNumber16(kept(n), kUserinfoStage, n, s.DropFilePath));
    };
    const auto keptNumber32 = [&](int n) {
        return std::to_string(DropNumber32(kept(n), kUserinfoStage, n, s.DropFilePath));
    };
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
