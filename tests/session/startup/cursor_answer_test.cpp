// SPDX-License-Identifier: GPL-2.0-or-later
// The cursor-position answer parser, fed byte by byte with no line behind it.
#include "session/startup/cursor_answer.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrel::testing {
namespace {

struct TakeCase {
    const char* name;
    std::string_view bytes;
    int endsAt;  // the byte at which Take says the answer is over; -1 for none
    bool answered;
    bool complete;
    int row;
    int column;
};

TEST(CursorAnswerTake, ReadsRowAndColumnUntilTheAnswerEnds) {
    const TakeCase cases[] = {
        {"Whole", "\x1b[24;80R", 7, true, true, 24, 80},
        {"BytesBeforeTheBracketIgnored", "7;9\x1b[3;4R", 8, true, true, 3, 4},
        {"RowAlone", "\x1b[7R", 3, true, true, 7, 0},
        {"NoNumbers", "\x1b[R", 2, true, true, 0, 0},
        {"NumbersStopAt9999", "\x1b[123456;10000R", 14, true, true, 9999, 9999},
        {"OtherBytesInsideSkipped", "\x1b[12;4x\x1b[5R", 10, true, true, 12, 45},
        {"NoBracketNoAnswer", "24;80R", -1, false, false, 0, 0},
        {"NotYetClosed", "\x1b[12;4", -1, true, false, 12, 4},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CursorAnswer answer;
        int endedAt = -1;
        for (int at = 0; at < static_cast<int>(c.bytes.size()) && endedAt < 0; ++at) {
            if (answer.Take(c.bytes[at])) endedAt = at;
        }
        EXPECT_EQ(endedAt, c.endsAt);
        EXPECT_EQ(answer.answered, c.answered);
        EXPECT_EQ(answer.complete, c.complete);
        EXPECT_EQ(answer.row, c.row);
        EXPECT_EQ(answer.column, c.column);
    }
}

}  // namespace
}  // namespace kestrel::testing
