// SPDX-License-Identifier: GPL-2.0-or-later
// What the league runs keep between them, in "KESTRL.LGS" in the door
// directory: the last sequence number this BBS used, a fingerprint of the
// standings last sent to each destination, and for every origin the last
// sequence taken in with that origin's best rounds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/league/address.h"
#include "game/league/packet.h"
#include "platform/files/file_errors.h"

namespace kestrel {

inline constexpr const char* kLeagueStateFile = "KESTRL.LGS";
// How many rounds of each origin are kept: as many as a board shows.
inline constexpr size_t kKeptRoundsPerOrigin = 15;

struct OriginStandings {
    uint64_t sequence = 0;
    std::vector<LeagueRound> rounds;  // best first, at most kKeptRoundsPerOrigin
};

struct LeagueState {
    uint64_t lastSequence = 0;
    std::map<FtnAddress, std::string> sentDigests;
    std::map<FtnAddress, OriginStandings> origins;
};

// The best rounds of a list, best first, at most kKeptRoundsPerOrigin; equal
// scores keep the earlier date first, then the name, so that every member
// orders them alike.
std::vector<LeagueRound> BestRounds(std::vector<LeagueRound> rounds);
// True when a ranks before b on a league board.
bool RanksBefore(const LeagueRound& a, const LeagueRound& b);

std::string LeagueStateText(const LeagueState& state);
// Lines that cannot be used are added to problems and skipped.
LeagueState ParseLeagueState(const std::string& text, std::vector<std::string>& problems);

// The state file at path; a missing file is an empty state.
FileResult ReadLeagueState(const std::string& path, LeagueState& state, std::vector<std::string>& problems);
// Replaced whole (a temporary file renamed into place).
FileResult WriteLeagueState(const std::string& path, const LeagueState& state);

}  // namespace kestrel
