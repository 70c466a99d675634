// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's hot keys: the table of each key and what it does.
#pragma once

#include <cstdint>

namespace kestrel {

// The sysop key actions for the KeyCode of a local key.
void HandleSysopKey(int32_t KeyCode);

}  // namespace kestrel
