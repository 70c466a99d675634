// SPDX-License-Identifier: GPL-2.0-or-later
// The league board: the best fifteen rounds across all members, each with
// the BBS it was played on. Both the league bulletins and the board the
// caller sees are made from it.
#pragma once

#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/league/config.h"
#include "game/league/members.h"
#include "game/league/standings_store.h"

namespace kestrel {

inline constexpr size_t kLeagueBoardRows = 15;

struct LeagueBoardRow {
    LeagueRound round;
    std::string bbsName;
};

// This BBS's own best rounds from its score file's entries (entries whose
// score or date cannot be read are left out).
std::vector<LeagueRound> OwnRounds(const std::vector<BoardEntry>& entries);

// The best rounds of this BBS and of every member in the state, best first.
// Origins that are no longer in the member list are not shown.
std::vector<LeagueBoardRow> LeagueBoard(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        const LeagueState& state, const std::vector<LeagueRound>& ownRounds);

struct LeagueBulletinTexts {
    std::string ansi;
    std::string plain;
    std::string page;  // the web page, of the plain bulletin's rows
};
LeagueBulletinTexts LeagueBulletins(const std::string& league, const std::vector<LeagueBoardRow>& board);

}  // namespace kestrel
