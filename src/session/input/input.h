// SPDX-License-Identifier: GPL-2.0-or-later
// All input of the door: the merged caller and local keyboard line, which is
// also the door's heartbeat while it waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

struct InputOptions {
    int MaxLength = 0;        // 0: any length, wrapped at the right edge
    int32_t TimeoutSecs = 0;  // 0: no time limit; the sign is ignored
    int EchoForeground = 7;
    int EchoBackground = 0;
    bool AutoEnter = true;         // a full field ends the line without Enter
    std::string_view Prompt = "";  // in the door's colour codes
    int PromptForeground = 7;
    int PromptBackground = 0;
    int Row = 0;  // 0: where the cursor is
    int Column = 0;
    bool Echo = true;
};

struct InputResult {
    // The line without its Enter; the escape character alone when the
    // sysop ended a chat; empty after a time-out.
    std::string Text = "";
    bool TimedOut = false;
};

InputResult GetInput(const InputOptions& Options);
// First code + 256 * second code (ExtendedKeyCode for an extended key).
int32_t ComputeKeyCode(std::string_view Key);

}  // namespace kestrel
