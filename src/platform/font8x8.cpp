#include "platform/font8x8.h"

namespace kestrel {

// Placeholder glyph data until the font table lands.
const uint8_t* Glyph8x8(uint8_t) {
    static const uint8_t blank[8] = {};
    return blank;
}

}  // namespace kestrel
