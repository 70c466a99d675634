// SPDX-License-Identifier: GPL-2.0-or-later
// The order of the leader board: the value of an entry's score and the sort
// of the board's first fifteen places.
#include "game/records/board_order.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/text.h"
#include "game/records/quoted_items.h"

namespace kestrel {

namespace {

// Scores that do not read as numbers, and places kept for a player who has
// not finished a round, rank after every real score.
long SortKey(const BoardEntry& entry) {
    long value = 0;
    return !IsUnplayed(entry) && ScoreValue(entry.BoardScore, value) ? value : LONG_MAX;
}

}  // namespace

bool ScoreValue(std::string_view text, long& value) { return WholeNumberValue(Trim(text), value); }

bool IsUnplayed(const BoardEntry& entry) { return entry.BoardDate == kUnplayedDate; }

// Ascending by score value, the best round first, as far as the board is
// ever shown or written: the first fifteen places. Each entry is exchanged
// with every later one that scores lower, which fixes where equal scores
// end up; after fifteen passes those places are final and the entries
// behind them are left as the passes left them, so a board of any size
// costs fifteen passes over it. The exchanges run on (score, index) pairs
// so that no strings move until the order is known.
void SortBoard(std::vector<BoardEntry>& board) {
    std::vector<std::pair<long, size_t>> keys;
    keys.reserve(board.size());
    for (size_t k = 0; k < board.size(); ++k) keys.emplace_back(SortKey(board[k]), k);
    const size_t fixedPlaces = std::min(keys.size(), static_cast<size_t>(kBoardRows));
    for (size_t i = 0; i < fixedPlaces; ++i) {
        for (size_t j = i; j < keys.size(); ++j) {
            if (keys[i].first > keys[j].first) std::swap(keys[i], keys[j]);
        }
    }
    std::vector<BoardEntry> sorted;
    sorted.reserve(board.size());
    for (const auto& key : keys) sorted.push_back(std::move(board[key.second]));
    board = std::move(sorted);
}

// The entries a sorted board shows: the played ones among its first
// fifteen places (kept places sort behind every played round).
std::vector<const BoardEntry*> ShownEntries(const std::vector<BoardEntry>& sortedBoard) {
    std::vector<const BoardEntry*> shown;
    for (size_t k = 0; k < sortedBoard.size() && k < static_cast<size_t>(kBoardRows); ++k) {
        if (!IsUnplayed(sortedBoard[k])) shown.push_back(&sortedBoard[k]);
    }
    return shown;
}

void SortLeaderBoard() { SortBoard(Game().Board); }

}  // namespace kestrel
