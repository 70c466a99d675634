// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's chat with the caller (F10): both type lines until the sysop's
// ESC; the chat's minutes are given back to the caller, and the interrupted
// screen comes back.
#pragma once

namespace kestrel {

void RunSysopChat();

}  // namespace kestrel
