// SPDX-License-Identifier: GPL-2.0-or-later
// The cursor-position answer, taken one byte at a time.
#include "session/startup/cursor_answer.h"

#include <algorithm>

namespace kestrel {

bool CursorAnswer::Take(char byte) {
    if (!answered) {
        // Whatever comes before the "[" is not part of the answer.
        answered = byte == '[';
        return false;
    }
    if (byte >= '0' && byte <= '9') {
        int& number = sawSemicolon ? column : row;
        number = std::min(number * 10 + (byte - '0'), 9999);
        return false;
    }
    if (byte == ';') {
        sawSemicolon = true;
        return false;
    }
    complete = byte == 'R';
    return complete;
}

}  // namespace kestrel
