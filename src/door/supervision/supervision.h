// SPDX-License-Identifier: GPL-2.0-or-later
// Time limits, carrier loss and the sysop's hot keys (chat, shell, ...).
#pragma once

#include <cstdint>

#include "platform/screen/screen_model.h"

namespace kestrel {

void CheckTimeLimits(int32_t& LastKey);
// Whole seconds from now (seconds since midnight on the steady clock) until CheckTimeLimits has something to do for an
// idle caller (the keyboard time-out, the port re-open): 0 while a re-open window is open, else at
// least 1.
int32_t SecondsUntilTimeCheckDue(int32_t now);
[[noreturn]] void HandleCarrierLoss();
void RestoreScreen(const ScreenImage& Cells);
// The sysop key actions for the KeyCode of a local key.
void HandleSysopKey(int32_t KeyCode);

}  // namespace kestrel
