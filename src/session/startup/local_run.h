// SPDX-License-Identifier: GPL-2.0-or-later
// The local run (LOCAL on the command line): the sysop plays at the console
// with no drop file and no caller line.
#pragma once

namespace kestrel {

// Fills the session with the sysop's values; a configuration path given
// beside LOCAL is opened for the game's own settings.
void StartLocalRun();

}  // namespace kestrel
