// SPDX-License-Identifier: GPL-2.0-or-later
// The order of the leader board: the value of an entry's score, the places
// kept for a player who has not finished a round, and the sort that puts
// the best rounds first.
#pragma once

#include <string_view>
#include <vector>

#include "game/state/game_state.h"

namespace kestrel {

// The date of the entry a new score file starts with. No day has this
// date, so the entry reads as what it is: a place kept for the first
// player, not a round anyone played. It never ranks, never shows, and the
// player's first real round replaces it whatever it scores.
inline constexpr const char* kUnplayedDate = "00-00-0000";
// The places the board shows and the bulletins list, the best first.
inline constexpr int kBoardRows = 15;

// The value of a score text (" 72"); false when it is not a whole number.
bool ScoreValue(std::string_view text, long& value);
// True for the place kept for a player who has not finished a round.
bool IsUnplayed(const BoardEntry& entry);
// Sorts the first fifteen places of the board in ascending order of score
// value; the rest stay behind them in no set order.
void SortBoard(std::vector<BoardEntry>& board);
// The entries a sorted board shows: the played ones among its first fifteen
// places.
std::vector<const BoardEntry*> ShownEntries(const std::vector<BoardEntry>& sortedBoard);
// The sort step alone: the first fifteen places of Game().Board in
// ascending order of score value, the rest behind them in no set order.
void SortLeaderBoard();

}  // namespace kestrel
