// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/state/game_state.h"

namespace kestrel {

GameState& Game() {
    static GameState state;
    return state;
}

void ResetGame() { Game() = GameState{}; }

}  // namespace kestrel
