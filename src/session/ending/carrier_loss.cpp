// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/ending/carrier_loss.h"

#include "core/comport.h"
#include "core/session_state.h"
#include "screen/output/display.h"
#include "session/ending/session_end.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

void HandleCarrierLoss() {
    // Nothing on the way out may start this a second time.
    SetCarrierLostEvent(false);
    SessionState& s = Session();
    if (s.Caller.LocalScreenOn == -1) {
        ClearScreen(Colour(PcColour::Black));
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
