// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up sequence: the command line's switches, the configuration file
// and drop file (or the local run), the node, the caller's line and its
// opening. Each step is a module of its own beside this one; the ANSI
// detection that follows, once the game has read its settings, is
// ansi_detection.
#pragma once

#include "core/comport.h"

namespace kestrel {

// Starts the session from the command line; a session with a caller line
// arms the carrier-lost event with onCarrierLost.
void StartSession(CarrierLostHandler onCarrierLost);

}  // namespace kestrel
