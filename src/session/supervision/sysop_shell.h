// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's shell (F5): the caller is told, the sysop's terminal is handed
// to a shell, and the interrupted screen comes back when it exits.
#pragma once

namespace kestrel {

void RunDosShell();

}  // namespace kestrel
