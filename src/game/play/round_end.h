// SPDX-License-Identifier: GPL-2.0-or-later
// The scorecard's totals: the front nine after hole 9, and the round end
// after hole 18 with the leader board and the question of another round.
#pragma once

namespace kestrel {

// Shows the front-nine total and starts the back-nine count.
void ShowFrontNine();
// Totals, leader board, play log, the score-card and another-round
// questions. Returns when the player wants another round; otherwise ends
// the game (does not return).
void EndRound();

}  // namespace kestrel
