// SPDX-License-Identifier: GPL-2.0-or-later
// The daily-limit screen and the common way out of the game, and what the
// round's start does with the play log's findings.
#pragma once

#include "game/records/playlog.h"

namespace kestrel {

// Shows the daily-limit screen, then ends the game.
[[noreturn]] void ShowDailyLimit();
// Counts a round in progress in the play log, shows the credits and ends the
// session.
[[noreturn]] void EndGame();
// The daily-limit screen for LimitReached, the way out for LogMissing;
// returns only for MayPlay.
void ActOnPlayLog(PlayLogCheck found);

}  // namespace kestrel
