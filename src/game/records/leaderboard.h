// SPDX-License-Identifier: GPL-2.0-or-later
// The leader board: the score file "KESTRL.SCR", the board screen and the
// two bulletins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "platform/files/file_errors.h"

namespace kestrel {

// Writes a new score file holding the current player with " 99", marked as
// a place kept, not a round played: it is never shown, and the player's
// first recorded round replaces it. A file that cannot be written is noted.
void CreateScoreFile();
// Reads the score file into Game().Board (round start); notes whether the
// player is on the board.
void LoadLeaderBoard();
// Records Game().RoundScoreText for the player and rewrites the score file.
// A lock that cannot be had, or a file that cannot be rewritten, is noted
// and the file is left alone.
void UpdateLeaderBoard();
// The same under the caller's exclusive lock of the score file, and the
// bulletins written from the board as stored; a failed result tells of the
// reading or rewriting of the file (the file is then unchanged).
FileResult StoreRoundScore();
// Sorts, shows the fifteen best, waits for Enter, writes the bulletins from
// the score file as it stands. When an aside is offered, its key shows it
// instead of going on.
void ShowLeaderBoard();
// The score file's entries as they stand, read under a shared lock (for
// readers outside a round). A missing file is an empty board.
FileResult ReadScoreEntries(std::vector<BoardEntry>& entries);

// Another board shown from the leader board on a key of its own (the
// league board). The prompt texts name the key, as the Enter prompt's do:
// ansiPrompt in the door's colour codes, plainPrompt for a plain caller.
struct BoardAside {
    std::string ansiPrompt;
    std::string plainPrompt;
    std::string key;  // upper case
    std::function<void()> show;
};
// Where the aside comes from: asked each time the board is shown, nothing
// when there is none to offer. The entry point sets it; empty by default.
using BoardAsideSource = std::function<std::optional<BoardAside>()>;
void SetBoardAsideSource(BoardAsideSource source);
// The sort step alone: the first fifteen places of Game().Board in
// ascending order of score value, the rest behind them in no set order.
void SortLeaderBoard();

// Shared by the score file and the play log.
//
// A text item as written for later reading: in double quotes, a double quote
// inside written twice, a carriage return as `"r` and a line feed as `"n`,
// so that any name reads back whole and cannot break a record or a line.
std::string QuotedItem(std::string_view text);
// Splits one line into its comma-separated items, quoted (escapes undone) or
// bare (blanks around them dropped). False when the line is not well formed.
bool ReadDelimitedItems(std::string_view line, std::vector<std::string>& items);
// The value of a text of one to nine decimal digits and nothing else.
bool WholeNumberValue(std::string_view text, long& value);
// True for a date text of the form mm-dd-yyyy.
bool IsDateText(std::string_view text);
// Notes in "KESTRL.ERR" a damaged line of a game file, kept as it stands;
// the note quotes a short escaped excerpt.
void LogDamagedLine(std::string_view fileName, int lineNumber, std::string_view line);

}  // namespace kestrel
