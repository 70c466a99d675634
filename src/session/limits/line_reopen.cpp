// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/limits/line_reopen.h"

#include <climits>

#include "core/comport.h"
#include "core/session_state.h"
#include "session/startup/line_opening.h"
#include "session/ending/carrier_loss.h"

namespace kestrel {

namespace {

// Idle seconds (both ends included) in which the caller's port is re-opened.
struct IdleWindow {
    int32_t first;
    int32_t last;
};
constexpr IdleWindow kReopenWindows[] = {{50, 55}, {110, 115}};

}  // namespace

bool InReopenWindow(int32_t idle) {
    for (const IdleWindow& window : kReopenWindows) {
        if (idle >= window.first && idle <= window.last) return true;
    }
    return false;
}

// A session without a caller line never opens one; in FD mode the caller is
// on standard I/O even where the drop file says local.
bool ReopensIdleLine() {
    const SessionState& s = Session();
    return s.Caller.LocalMode == 0 && (s.Caller.ConnectBaud != "LOCAL" || s.UseFossil == 1);
}

// Whole seconds from an idle time of `idle` until a re-open is due: 0 inside
// a window, where every pass re-opens (the re-open's own pause spaces them),
// else until the next window opens.
int32_t SecondsUntilReopen(int32_t idle) {
    for (const IdleWindow& window : kReopenWindows) {
        if (idle < window.first) return window.first - idle;
        if (idle <= window.last) return 0;
    }
    return INT32_MAX;
}

// An idle caller's port is closed and opened again, which brings a modem
// that has lost its settings back.
void ReopenCallerLine() {
    SetCarrierLostEvent(false);
    ComClose();
    Pause(2);
    OpenCallerLine();
    if (ComCarrierLost()) HandleCarrierLoss();
    SetCarrierLostEvent(true);
    Session().Caller.LocalMode = 0;
}

}  // namespace kestrel
