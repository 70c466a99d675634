// SPDX-License-Identifier: GPL-2.0-or-later
// Press-ENTER prompts and the text-file viewer.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// Shows the prompt on row 23 (ANSI, in the door's colour codes) or on a
// line of its own (plain) and waits for one key, which they return (empty
// for Enter).
std::string PromptForKey(std::string_view ansiText, std::string_view plainText);
std::string PressEnterPrompt();
std::string PressEnterOrExitPrompt();
void ShowTextFile(std::string Path, int PauseAtEnd, int Mode);

}  // namespace kestrel
