// SPDX-License-Identifier: GPL-2.0-or-later
// The checks of every input pass: a hang-up signal, the keyboard time-out,
// the caller's time running out, and the re-open of an idle caller's line.
#pragma once

#include <cstdint>

namespace kestrel {

void CheckTimeLimits(int32_t& LastKey);
// Whole seconds from now (seconds since midnight on the steady clock) until CheckTimeLimits has something to do for an
// idle caller (the keyboard time-out, the port re-open): 0 while a re-open window is open, else at
// least 1.
int32_t SecondsUntilTimeCheckDue(int32_t now);

}  // namespace kestrel
