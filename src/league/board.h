// SPDX-License-Identifier: GPL-2.0-or-later
// The league board: the best fifteen rounds across all members, each with
// the BBS it was played on. Both the league bulletins and the board the
// caller sees are made from it.
#pragma once

#include <string>
#include <vector>

#include "game/state/game_state.h"
#include "league/config.h"
#include "league/members.h"
#include "league/standings_store.h"

namespace kestrel {

inline constexpr size_t kLeagueBoardRows = 15;

struct LeagueBoardRow {
    LeagueRound round;
    FtnAddress bbs;
    std::string bbsName;
};

// The board's one order, the same on every member: score, date and name,
// then the address of the BBS the round was played on.
bool RowRanksBefore(const LeagueBoardRow& a, const LeagueBoardRow& b);

// This BBS's own best rounds from its score file's entries (entries whose
// score or date cannot be read, or could not have been played, are left
// out).
std::vector<LeagueRound> OwnRounds(const std::vector<BoardEntry>& entries);

// The best rounds of this BBS and of every member in the state, best first.
// Origins that are no longer in the member list are not shown. Every row
// carries the member list's name of its BBS, this BBS's own too (its
// BbsName only when it is not in the list), so that all members show one
// board.
std::vector<LeagueBoardRow> LeagueBoard(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        const LeagueState& state, const std::vector<LeagueRound>& ownRounds);

struct LeagueBulletinTexts {
    std::string ansi;
    std::string plain;
    std::string page;  // the web page, of the plain bulletin's rows
};
// The member list's name of this BBS when it differs from its BbsName, or
// "" when they agree or it is not in the list.
std::string ListedNameOtherThanSetup(const LeagueConfig& config, const std::vector<LeagueMember>& members);

LeagueBulletinTexts LeagueBulletins(const std::string& league, const std::vector<LeagueBoardRow>& board);

}  // namespace kestrel
