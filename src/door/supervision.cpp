#include "door/supervision.h"

#include "door/session_end.h"

namespace kestrel {

// Placeholders until supervision lands.
void CheckTimeLimits(int32_t&) {}
void HandleCarrierLoss() { EndSession("N"); }
void RestoreScreen(const ScreenImage&) {}
void HandleSysopKey(int32_t) {}

}  // namespace kestrel
