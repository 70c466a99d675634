// Time limits, carrier loss and the sysop's hot keys (chat, shell, ...).
#pragma once

#include <cstdint>

#include "platform/screen_model.h"

namespace kestrel {

void CheckTimeLimits(int32_t& LastKey);
[[noreturn]] void HandleCarrierLoss();
void RestoreScreen(const ScreenImage& Cells);
// The sysop key actions for the KeyCode of a local key.
void HandleSysopKey(int32_t KeyCode);

}  // namespace kestrel
