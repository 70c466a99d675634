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
#include "platform/host/error_codes.h"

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
// bulletins written from the board as stored; returns the error of reading
// or rewriting the file (the file is then unchanged).
ErrorCode StoreRoundScore();
// Sorts, shows the fifteen best, waits for Enter, writes the bulletins from
// the score file as it stands. When an aside is offered, its key shows it
// instead of going on.
void ShowLeaderBoard();
// The score file's entries as they stand, read under a shared lock (for
// readers outside a round). A missing file is an empty board.
ErrorCode ReadScoreEntries(std::vector<BoardEntry>& entries);
// Writes the bulletins from the score file as it stands, under its shared
// lock. A lock that cannot be had or a file that cannot be read is noted,
// and then no bulletin is written.
void WriteBulletins();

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

}  // namespace kestrel
