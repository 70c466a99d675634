// SPDX-License-Identifier: GPL-2.0-or-later
// The PCBoard family's binary records: sizes and the day count that
// USERS.SYS carries for the expiration date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel {

inline constexpr size_t kPcboardSysRecordSize = 128;
inline constexpr size_t kUsersFileRecordSize = 400;
inline constexpr size_t kUsersSysRecordSize = 258;

// (Year - 1900) x 365.25 truncated, plus the day, plus the days before the
// month (0 for a month outside 1-12); no further leap-year correction.
// 15 March 1993 gives 34042. The file keeps the low 16 bits.
int32_t DayNumber(int Year, int Month, int Day);

// DayNumber of a YYMMDD text (year 1900 + YY); 0 for an empty text.
int32_t DayNumberOfYymmdd(std::string_view yymmdd);

}  // namespace kestrel
