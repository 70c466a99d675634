// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's status rows 24 and 25 on the local screen.
#pragma once

#include <cstdint>

namespace kestrel {

void ShowStatusLine();
void ToggleStatusHelp();
// True when a status refresh in this minute of the day would change
// nothing: the time values shown are this minute's, and the status rows
// still show what the last refresh drew (no help, nothing written over them).
bool StatusRefreshChangesNothing(int32_t minuteOfDay);

}  // namespace kestrel
