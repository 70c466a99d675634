// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI detection: whether the caller's terminal can take the game's screens,
// asked of the terminal itself and, failing an answer, of the drop file.
#pragma once

namespace kestrel {

// Asks the caller's terminal for the cursor position. A terminal that does
// not answer within two seconds counts as ANSI when the drop file says so;
// otherwise the caller is told that the game needs ANSI and the session ends.
void DetectAnsi();

}  // namespace kestrel
