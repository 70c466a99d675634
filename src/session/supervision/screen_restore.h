// SPDX-License-Identifier: GPL-2.0-or-later
// Puts a saved screen back on both screens, and keeps what the sysop's chat
// and shell interrupt (the screen and the cursor) so that it comes back when
// they end. The input typed so far belongs to its GetInput call and stays.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen/screen_model.h"

namespace kestrel {

void RestoreScreen(const ScreenImage& Cells);

// What the shell and the chat put back afterwards.
struct InterruptedScreen {
    ScreenImage cells{};
    int16_t row = 1;
    int16_t column = 1;
    // An interrupted Press-ENTER prompt asked for no new line after its
    // key; the inputs of the chat and the shell must not use that up.
    int16_t skipInputNewLine = 0;
};

// The screen and cursor of the moment; a pending no-new-line request
// is taken out of the session until the put-back.
InterruptedScreen SaveInterruptedScreen();
// The saved screen on both screens again, with its cursor.
void PutBackInterruptedScreen(const InterruptedScreen& saved);

}  // namespace kestrel
