// SPDX-License-Identifier: GPL-2.0-or-later
// The re-open of an idle caller's line: in two windows of idle time the port
// is closed and opened again, which brings a modem that has lost its
// settings back.
#pragma once

#include <cstdint>

namespace kestrel {

// Whether `idle` seconds fall in a re-open window (both ends included).
bool InReopenWindow(int32_t idle);
// Whether this session has a caller line to re-open.
bool ReopensIdleLine();
// Whole seconds from an idle time of `idle` until a re-open is due.
int32_t SecondsUntilReopen(int32_t idle);
// Closes the caller's port, waits, and opens it again; a carrier gone by
// then is a lost carrier.
void ReopenCallerLine();

}  // namespace kestrel
