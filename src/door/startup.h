// Start-up: command line, configuration file, environment, drop file,
// serial port; and the ANSI query.
#pragma once

#include <string_view>

namespace kestrel {

void StartSession();
void DetectAnsi();

// The numeric value of a text: its leading decimal number (blanks before it
// skipped, 0 when there is none), rounded to the nearest whole number.
long NumericValue(const std::string_view text);

}  // namespace kestrel
