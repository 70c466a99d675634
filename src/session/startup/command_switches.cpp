// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's switches written into the session.
#include "session/startup/command_switches.h"

#include <algorithm>
#include <cstdint>

#include "core/session_state.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "platform/platform.h"

namespace kestrel {

void TakeCommandSwitches(const CommandLine& switches) {
    SessionState& s = Session();
    s.CommandLine = ToUpper(switches.configurationPath);
    if (switches.irqFromEnvironment) {
        s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(GetEnvironment("IRQ")), -32768, 32767));
    } else if (!switches.irqDigits.empty()) {
        s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(switches.irqDigits), -32768, 32767));
    }
    if (switches.fossil) s.UseFossil = 1;
}

}  // namespace kestrel
