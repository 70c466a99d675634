// SPDX-License-Identifier: GPL-2.0-or-later
// The character-set probe for KESTREL_CHARSET=auto: whether the caller's
// terminal draws UTF-8 or code page 437, found from where one test
// character leaves the cursor.
#pragma once

#include "session/startup/cursor_answer.h"

namespace kestrel {

// For KESTREL_CHARSET=auto, after the first cursor answer: sends one UTF-8
// box-drawing character and asks again. A terminal that moved one column is
// UTF-8 and the line is switched to it; any other answer, or none, keeps code
// page 437. The character is wiped either way.
void ProbeCallerCharset(const CursorAnswer& before);

}  // namespace kestrel
