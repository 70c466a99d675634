// SPDX-License-Identifier: GPL-2.0-or-later
// Blanking parts of a line, and a copy of the local screen.
#pragma once

#include "platform/screen/screen_model.h"

namespace kestrel {

void ClearToEol(int Row, int Column, int Background);
void ClearLineSpan(int Row, int Column, int Count, int Background);
// The local screen as it stands, every cell as character and attribute.
// There is one screen page and the copy never waits, so neither is asked.
ScreenImage SaveScreen();

}  // namespace kestrel
