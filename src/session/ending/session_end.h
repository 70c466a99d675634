// SPDX-License-Identifier: GPL-2.0-or-later
// The orderly way out: EndSession says goodbye, writes the drop file back and
// releases the caller's line. Like ReportFatalError it does not return: it
// unwinds to the entry point by throwing SessionEnded.
#pragma once

#include <functional>
#include <string>

#include "core/fatal_error.h"

namespace kestrel {

[[noreturn]] void EndSession(std::string Mode);

// What the program does first at every orderly end, however it comes (the
// game's end, a hang-up, a signal, the time limit, a sysop key): the game
// counts a round in play here. Runs once; an empty handler does nothing.
void SetSessionEndHandler(std::function<void()> handler);

}  // namespace kestrel
