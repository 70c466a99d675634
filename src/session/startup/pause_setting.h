// SPDX-License-Identifier: GPL-2.0-or-later
// The KESTREL_PAUSES setting: the door's timed pauses at a percentage of
// their length, for tests that play whole rounds and a sysop who wants a
// quicker game. Only the waits change, never what is sent.
#pragma once

namespace kestrel {

// Sets the session's PausePercent from KESTREL_PAUSES (a whole number from
// 0 to 100); unset, or a value that is no such number, leaves the full
// pauses, the latter with a notice for the sysop.
void TakePauseSetting();

}  // namespace kestrel
