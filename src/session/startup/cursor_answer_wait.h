// SPDX-License-Identifier: GPL-2.0-or-later
// The wait on the caller's line for the answer to the cursor-position query:
// it ends at a complete answer, at the time limit, at a hang-up, or when the
// caller floods the line.
#pragma once

#include <cstdint>

#include "session/startup/cursor_answer.h"

namespace kestrel {

// As long as Pause 2: 36 ticks of the PC clock.
constexpr int64_t kCursorAnswerWaitMs = 2 * 18 * 10000 / 182;

// Reads the caller's line until a complete answer is in or waitMs pass.
CursorAnswer AwaitCursorAnswer(int64_t waitMs);

}  // namespace kestrel
