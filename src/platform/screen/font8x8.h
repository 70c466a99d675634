// SPDX-License-Identifier: GPL-2.0-or-later
// 8 x 8 glyphs of the first 128 characters of the PC character set, for the
// big letters of the error screens.
#pragma once

#include <cstdint>

namespace kestrel {

// Eight rows from the top, most significant bit leftmost. Characters above
// 127 have blank glyphs.
const uint8_t* Glyph8x8(uint8_t ch);

}  // namespace kestrel
