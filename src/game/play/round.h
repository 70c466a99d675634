// SPDX-License-Identifier: GPL-2.0-or-later
// The game's main routine and the hole loop.
#pragma once

namespace kestrel {

// Plays Kestrel Golf from start-up to the end of the session. Ends by
// throwing SessionEnded.
void RunKestrelGolf();

// What a run without a configuration file ("LOCAL" alone) uses, and what a
// missing or damaged item falls back to.
inline constexpr int kDefaultGamesPerDay = 3;
inline constexpr const char* kDefaultBulletinPath = "KESTRLB";

// Reads the game's three items from the configuration file start-up left
// open (the first is not used), then closes it.
void ReadGameConfiguration();
// The six boxes, the club list, hole 1 and the scorecard's par row.
void DrawGameScreen();
// One round from the daily-limit check to the round end; returns when the
// player asks for another round.
void PlayRound();

}  // namespace kestrel
