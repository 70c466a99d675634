// SPDX-License-Identifier: GPL-2.0-or-later
// The league's one count of time: seconds since 1970 of the local clock's
// reading, for sequence numbers, ages of files and when a member was last
// heard from.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/host/clock.h"

namespace kestrel {

// Seconds since 1970-01-01 00:00 of a local reading (no time zone applied).
int64_t LocalSeconds(const LocalTime& time);
// The clock's reading now, counted as LocalSeconds counts it.
int64_t ClockSeconds();
// A file time of the system (seconds since the epoch), as the local clock
// would have read it.
int64_t LocalSecondsOf(std::time_t systemTime);
// "yyyy-mm-dd hh:mm:ss" of a count of LocalSeconds.
std::string LocalSecondsText(int64_t seconds);

}  // namespace kestrel
