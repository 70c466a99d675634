// The two ways out of the door: the orderly EndSession and ReportFatalError.
// Neither returns: they unwind to the entry point by throwing SessionEnded.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_codes.h"

namespace kestrel {

struct SessionEnded {
    int exitStatus = 0;
};

[[noreturn]] void EndSession(std::string Mode);
[[noreturn]] void ReportFatalError(ErrorCode Code, int Line);
void DrawBigText(std::string_view Text, std::string_view PixelCharacter, int Row, int Column, int Attribute);

// Sound the bell on the local console.
void LocalBell();

}  // namespace kestrel
