// SPDX-License-Identifier: GPL-2.0-or-later
// The bulletins of the leader board, for the BBS to show: the fifteen best
// rounds in the file BulletinPath names, the same in colour in that name
// with "G" added, and as a web page in that name with ".html" added.
#pragma once

#include <vector>

#include "game/state/game_state.h"

namespace kestrel {

// What a note of a bulletin that could not be written says was not done.
inline constexpr const char* kBulletinNotUpdated = "the bulletin is not updated";

// Writes the three bulletins of the board (sorted here); nothing when no bulletin
// is configured. The caller holds the score file's lock. A bulletin that
// cannot be written is noted.
void WriteBulletinsOf(std::vector<BoardEntry> board);

}  // namespace kestrel
