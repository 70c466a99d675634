// SPDX-License-Identifier: GPL-2.0-or-later
// The green: putter strengths 1..9, a hidden roll of 1..3 drawn before the
// player answers, and the per-strength rule.
#pragma once

#include <cstdint>

namespace kestrel {

// What one putt does to the ball.
struct PuttResult {
    enum class Kind { TooStrong, Holed, Rolled };
    Kind kind;
    int16_t feet;  // after a rolled putt; unchanged otherwise
};

// The rule for strength 1..9 and roll 1..3 from feet away.
PuttResult ResolvePutt(int strength, int roll, int16_t feet);
// Half as far again, halves to the even neighbour (11 -> 16, 9 -> 14).
int16_t TooStrongFeet(int16_t feet);

// The ball has just reached the green: show the feet, then putt it out.
void ArriveOnGreen();
// Putts until the ball drops.
void PlayGreen();
// The putt sent the ball past, half as far again.
void PuttTooStrong();

}  // namespace kestrel
