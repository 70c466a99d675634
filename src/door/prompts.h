// Press-ENTER prompts and the text-file viewer.
#pragma once

#include <string>

namespace kestrel {

void PressEnterPrompt();
void PressEnterOrExitPrompt();
void ShowTextFile(std::string Path, int PauseAtEnd, int Mode);

}  // namespace kestrel
