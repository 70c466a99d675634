// SPDX-License-Identifier: GPL-2.0-or-later
// The score file "KESTRL.SCR": the leader board as stored, read into
// Game().Board at the round start and changed where each recorded round
// changes it, and the bulletins written from it.
#pragma once

#include <vector>

#include "game/state/game_state.h"
#include "platform/files/file_errors.h"

namespace kestrel {

// Writes a new score file holding the current player with " 99", marked as
// a place kept, not a round played: it is never shown, and the player's
// first recorded round replaces it. A file that cannot be written is noted.
void CreateScoreFile();
// Reads the score file into Game().Board (round start).
void LoadLeaderBoard();
// Records a round's score for the player under the caller's exclusive
// lock of the score file: the player's improved entries are rewritten in
// place, a new player's entry is added at the end. The bulletins are
// written from the file as changed, and Game().Board then holds the
// entries that can take its fifteen places. A failed result tells of the
// reading or writing of the file (the file is then unchanged).
FileResult StoreRoundScore(int RoundScore);
// The score file's entries as they stand, read under a shared lock (for
// readers outside a round). A missing file is an empty board.
FileResult ReadScoreEntries(std::vector<BoardEntry>& entries);
// Writes the bulletins from the score file as it stands, under its shared
// lock. A lock that cannot be had or a file that cannot be read is noted,
// and then no bulletin is written.
void WriteBulletins();

}  // namespace kestrel
