// SPDX-License-Identifier: GPL-2.0-or-later
// The league set-up file "KESTRL.LEA" in the door directory: which league
// this BBS belongs to, under which address, and where the mailer's
// directories and the league's own files are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "platform/files/file_errors.h"

namespace kestrel {

inline constexpr const char* kLeagueSetupFile = "KESTRL.LEA";

struct LeagueConfig {
    std::string league;
    FtnAddress address;
    std::string bbsName;
    // Paths, already made absolute against the set-up file's directory.
    std::string members;
    std::string outbound;
    std::string inbound;
    std::string secretKey;
    std::string bulletin;
    std::optional<FtnAddress> hub;
    // The directory the set-up file is in: the door directory.
    std::string doorDirectory;
};

// Reads the text of a set-up file. Names are matched without regard to case,
// ';' starts a comment at the start of a line or after a blank (inside a
// value it is the value's own), relative paths are taken against
// baseDirectory. Every line that cannot be used, every name given twice and
// every missing name is added to problems; the result is only usable when
// problems stays empty.
LeagueConfig ParseLeagueConfig(std::string_view text, const std::string& baseDirectory,
                               std::vector<std::string>& problems);

// Reads the set-up file at path; the door directory is its directory. The
// set-up is usable when the file was read and problems stays empty; a file
// that cannot be read comes back Failed, its reason worded as a problem
// ("cannot be read: ...").
FileResult LoadLeagueConfig(const std::string& path, LeagueConfig& config, std::vector<std::string>& problems);

}  // namespace kestrel
