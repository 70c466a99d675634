// The sysop's status rows 24 and 25 on the local screen.
#pragma once

namespace kestrel {

void ShowStatusLine();
void ToggleStatusHelp();

}  // namespace kestrel
