// SPDX-License-Identifier: GPL-2.0-or-later
// The leader board screen, shown at the end of a round: the fifteen best
// rounds of the score file, and another board (the league's) on a key of
// its own when one is offered.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrel {

// Sorts, shows the fifteen best, waits for Enter, writes the bulletins from
// the score file as it stands. When an aside is offered, its key shows it
// instead of going on.
void ShowLeaderBoard();

// Another board shown from the leader board on a key of its own (the
// league board). The prompt texts name the key, as the Enter prompt's do:
// ansiPrompt in the door's colour codes, plainPrompt for a plain caller.
struct BoardAside {
    std::string ansiPrompt;
    std::string plainPrompt;
    std::string key;  // upper case
    std::function<void()> show;
};
// Where the aside comes from: asked each time the board is shown, nothing
// when there is none to offer. The entry point sets it; empty by default.
using BoardAsideSource = std::function<std::optional<BoardAside>()>;
void SetBoardAsideSource(BoardAsideSource source);

}  // namespace kestrel
