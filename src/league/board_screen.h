// SPDX-License-Identifier: GPL-2.0-or-later
// The league board as the caller sees it: offered beside the leader board
// when the door directory holds a league set-up file.
#pragma once

#include <optional>

#include "game/play/leader_board_screen.h"

namespace kestrel {

// The league board's aside for the leader board (key L), or nothing when
// there is no usable "KESTRL.LEA" in the door directory.
std::optional<BoardAside> LeagueBoardAside();

}  // namespace kestrel
