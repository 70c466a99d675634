// One full shot: the roll, the club's outcome, the stroke, the comment and
// the distance left to the green.
#pragma once

#include <functional>

#include "game/course.h"

namespace kestrel {

// A whole number 1..sides, the generator reseeded from the clock first, so
// two rolls within one clock tick give the same value.
int DrawRoll(int sides);

// Tests force rolls through this hook; an empty function restores the clock.
using RollSource = std::function<int(int sides)>;
void SetRollSourceForTesting(RollSource source);

// Game().Roll = 1..4.
void RollShot();
// Resolves one shot with the club; a wedge from beyond 100 yards does nothing.
void PlayClub(const Club& club);
// Shows the comment, takes the shot's yards off and shows what is left.
void ShowDistance();

}  // namespace kestrel
