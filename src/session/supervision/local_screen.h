// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's own screen: turned off and back on (F9), and blanked whole
// while the shell or a chat needs it so.
#pragma once

namespace kestrel {

// Off: the door goes on drawing into a kept copy. On: the kept copy comes
// back with the status rows drawn afresh.
void ToggleLocalScreen();
// The whole local screen, status rows too, cleared in grey on black; the
// text area is left at all 25 rows.
void BlankWholeLocalScreen();

}  // namespace kestrel
