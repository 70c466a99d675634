// SPDX-License-Identifier: GPL-2.0-or-later
// The title, credits and instructions screens, and the framed line in the
// middle of the screen that the game asks its questions and tells its news in.
#pragma once

#include "session/input/input.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

void ShowTitle();
void ShowCredits();
void ShowInstructions();
// The shadowed frame of rows 1 to 4 that a board's heading sits in.
void DrawBoardHeadingBox();
// The frame of rows 10 to 12, columns 12 to 66, in blue around light red.
void DrawQuestionBox();
// One key, in black, in the answer field inside the question box; a minute
// at most.
inline constexpr InputOptions kQuestionBoxAnswer{.MaxLength = 1,
                                                 .TimeoutSecs = 60,
                                                 .EchoForeground = Colour(PcColour::Black),
                                                 .PromptForeground = Colour(PcColour::Black),
                                                 .Row = 11,
                                                 .Column = 63};

}  // namespace kestrel
