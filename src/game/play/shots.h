// SPDX-License-Identifier: GPL-2.0-or-later
// One full shot: the roll, the club's outcome, the stroke, the comment and
// the distance left to the green.
#pragma once

#include "game/play/course.h"
#include "game/play/dice.h"

namespace kestrel {

// Game().Roll = 1..4.
void RollShot();
// Resolves one shot with the club; a wedge from beyond 100 yards does nothing.
void PlayClub(const Club& club);
// Shows the comment, takes the shot's yards off and shows what is left.
void ShowDistance();

}  // namespace kestrel
