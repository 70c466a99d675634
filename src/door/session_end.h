// The orderly way out: EndSession says goodbye, writes the drop file back and
// releases the caller's line. Like ReportFatalError it does not return: it
// unwinds to the entry point by throwing SessionEnded.
#pragma once

#include <string>

#include "door/fatal_error.h"

namespace kestrel {

[[noreturn]] void EndSession(std::string Mode);

}  // namespace kestrel
