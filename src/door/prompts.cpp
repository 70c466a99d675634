#include "door/prompts.h"

namespace kestrel {

// Placeholders until the prompts land.
void PressEnterPrompt() {}
void PressEnterOrExitPrompt() {}
void ShowTextFile(std::string, int, int) {}

}  // namespace kestrel
