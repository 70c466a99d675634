// SPDX-License-Identifier: GPL-2.0-or-later
// The refusal of a start-up that cannot go on (start_refusal.h).
#include "core/start_refusal.h"

#include <string>

#include "core/comport.h"
#include "core/fault_notes.h"
#include "core/text.h"
#include "platform/platform.h"

namespace kestrel {

void ReportStartFailure(std::string_view line, std::string_view callerLine) {
    WriteStandardError(std::string(line) + "\n");
    WriteSystemLog(EscapedExcerpt(WithoutProgramName(line), 600));
    SetCarrierLostEvent(false);
    if (TellCallerOfTheEnd(callerLine)) ComClose();
}

}  // namespace kestrel
