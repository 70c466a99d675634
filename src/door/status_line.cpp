#include "door/status_line.h"

namespace kestrel {

// Placeholders until the status line lands.
void ShowStatusLine() {}
void ToggleStatusHelp() {}

}  // namespace kestrel
