// SPDX-License-Identifier: GPL-2.0-or-later
// The minutes the sysop takes off the caller's time or gives back: the arrow
// keys, and the time of a chat.
#pragma once

namespace kestrel {

// Adds `minutes` (fewer with a negative number) to the minutes deducted,
// held in the range of a 16-bit integer, and shows the status line.
void ChangeDeducted(int minutes);

}  // namespace kestrel
