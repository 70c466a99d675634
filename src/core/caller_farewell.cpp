// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's last line when a failure ends the door (caller_farewell.h).
#include "core/caller_farewell.h"

#include <cstdint>
#include <string>

#include "core/comport.h"
#include "core/session_state.h"

namespace kestrel {

bool TellCallerOfTheEnd(std::string_view callerLine) {
    const SessionState& s = Session();
    if (s.Caller.LocalMode != 0 || s.StartedLocal) return false;
    const bool opening = ComNotYetOpened();
    if (opening) {
        if (s.UseFossil != 1) return false;
        int16_t answer = 0;
        ComOpen({.ComPort = s.Caller.ComPort}, answer);
        if (answer != kFossilReady) return true;
    }
    if (ComCarrierLost()) return opening;
    ComSend("\r\n" + std::string(callerLine) + "\r\n");
    ComFlush();
    return opening;
}

}  // namespace kestrel
