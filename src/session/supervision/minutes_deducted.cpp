// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/minutes_deducted.h"

#include <algorithm>
#include <cstdint>

#include "core/session_state.h"
#include "screen/output/status_line.h"

namespace kestrel {

namespace {

int16_t ClampToInteger(long value) { return static_cast<int16_t>(std::clamp<long>(value, -32768, 32767)); }

}  // namespace

void ChangeDeducted(int minutes) {
    SessionState& s = Session();
    s.Caller.MinutesDeducted = ClampToInteger(static_cast<long>(s.Caller.MinutesDeducted) + minutes);
    ShowStatusLine();
}

}  // namespace kestrel
