// SPDX-License-Identifier: GPL-2.0-or-later
#include "door/supervision/carrier_loss.h"

#include "door/core/comport.h"
#include "door/core/session_state.h"
#include "door/screen/display.h"
#include "door/session/session_end.h"
#include "platform/platform.h"

namespace kestrel {

void HandleCarrierLoss() {
    // Nothing on the way out may start this a second time.
    SetCarrierLostEvent(false);
    SessionState& s = Session();
    if (s.LocalScreenOn == -1) {
        ClearScreen(0);
        LocalConsole& console = Console();
        console.SetCursor(10, 20);
        console.SetColor(12, 0);
        console.Write("Carrier lost ...");
        console.SetColor(11, 0);
        console.Write(" Loading " + s.BbsName);
        console.SetColor(15, 0);
    }
    EndSession("N");
}

}  // namespace kestrel
