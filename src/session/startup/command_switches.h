// SPDX-License-Identifier: GPL-2.0-or-later
// The session settings the command line's switches give: the configuration
// path, the IRQ (/n or %IRQ%) and FD (the caller on standard input/output).
#pragma once

#include "platform/host/command_line.h"

namespace kestrel {

// Sets the session's CommandLine, IrqNumber and UseFossil from the command
// line as the entry point read it.
void TakeCommandSwitches(const CommandLine& switches);

}  // namespace kestrel
