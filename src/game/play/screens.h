// SPDX-License-Identifier: GPL-2.0-or-later
// The title, credits and instructions screens.
#pragma once

namespace kestrel {

void ShowTitle();
void ShowCredits();
void ShowInstructions();

}  // namespace kestrel
