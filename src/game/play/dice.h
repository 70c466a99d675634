// SPDX-License-Identifier: GPL-2.0-or-later
// The dice. Every roll of a run comes from one keystream generator keyed
// once, at the first roll, from the system's random source: no roll depends
// on when a key arrives, so callers typing in step roll differently and no
// caller can time his keys to pick a roll, and one roll tells nothing about
// the next (the putt's roll is drawn before the player chooses).
#pragma once

#include <cstdint>
#include <functional>

namespace kestrel {

// A whole number 1..sides, each equally likely.
int DrawRoll(int sides);

// The face 1..sides a 32-bit word of the keystream gives, as the integer
// part of r * sides + 1 with r = word / limit; 0 when the word lies in the
// top part that a whole number of faces does not fill (the generator then
// takes the next word, so no face is favoured).
int FaceFromWord(uint32_t word, int sides);

// Tests force rolls through this hook; an empty function restores the dice.
using RollSource = std::function<int(int sides)>;
void SetRollSourceForTesting(RollSource source);

// Forgets the key: the next roll seeds the generator afresh, as a new run.
void ResetDice();

}  // namespace kestrel
