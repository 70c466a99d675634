// SPDX-License-Identifier: GPL-2.0-or-later
// All input of the door: the merged caller and local keyboard line, which is
// also the door's heartbeat while it waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

void GetInput(int MaxLength, int32_t TimeoutSecs, int EchoForeground, int EchoBackground, int AutoEnter,
              std::string_view Prompt, int PromptForeground, int PromptBackground, int Row, int Column, int Echo);
void ComputeKeyCode(std::string_view Key);

}  // namespace kestrel
