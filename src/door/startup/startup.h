// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: command line, configuration file, environment, drop file,
// serial port; and the ANSI query.
#pragma once

#include <cstdint>

#include "door/core/comport.h"

namespace kestrel {

// Starts the session from the command line; a session with a caller line
// arms the carrier-lost event with onCarrierLost.
void StartSession(CarrierLostHandler onCarrierLost);
// Asks the caller's terminal for the cursor position. A terminal that does
// not answer within two seconds counts as ANSI when the drop file says so;
// otherwise the caller is told that the game needs ANSI and the session ends.
void DetectAnsi();

// The caller's answer to the cursor-position query (ESC "[" row ";" column
// "R"), read byte by byte.
struct CursorAnswer {
    bool answered = false;  // the "[" came
    bool complete = false;  // ... and the closing "R"
    bool sawSemicolon = false;
    int row = 0;
    int column = 0;
    // Returns true when the answer is complete.
    bool Take(char byte);
};
// For KESTREL_CHARSET=auto, after the first cursor answer: sends one UTF-8
// box-drawing character and asks again. A terminal that moved one column is
// UTF-8 and the line is switched to it; any other answer, or none, keeps code
// page 437. The character is wiped either way.
void ProbeCallerCharset(const CursorAnswer& before);
// Reads the caller's line until a complete answer is in or waitMs pass.
CursorAnswer AwaitCursorAnswer(int64_t waitMs);

// Opens the caller's line for this session's mode; a FOSSIL connection that
// does not answer ends the session with "Fossil driver not initialized!".
void OpenCallerLine();

}  // namespace kestrel
