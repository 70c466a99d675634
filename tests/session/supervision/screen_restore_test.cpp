// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/screen_restore.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

TEST_F(SupervisionTest, RestoreScreenRedrawsBothScreens) {
    ScreenModel callerScreen;
    AnsiInterpreter caller(callerScreen);
    PaintSampleScreen();
    caller.Feed(fake.line.Take());
    ScreenImage saved{};
    saved = SaveScreen();
    const std::string status24 = ScreenRow(24);

    ClearScreen(3);
    DisplayText("chat text", {.Foreground = 10, .Background = 0, .Row = 3, .Column = 1});
    caller.Feed(fake.line.Take());

    RestoreScreen(saved);
    caller.Feed(fake.line.Take());
    ExpectSameRows(fake.console.Model(), saved, "local");
    ExpectSameRows(callerScreen, saved, "caller");
    EXPECT_EQ(ScreenRow(24), status24);
    EXPECT_EQ(Session().CursorRow, 23);
}

TEST_F(SupervisionTest, RestoreScreenWritesRunsOfEqualColours) {
    ScreenImage image{};
    image.fill(static_cast<uint16_t>(' ' | 0x07 << 8));
    image[0] = static_cast<uint16_t>('a' | 0x1E << 8);
    image[1] = static_cast<uint16_t>('b' | 0x1E << 8);
    image[2] = static_cast<uint16_t>('c' | 0x0C << 8);
    image[3] = static_cast<uint16_t>('d' | 0x0C << 8);
    image[22 * 80 + 79] = static_cast<uint16_t>('z' | 0x8A << 8);
    fake.line.Take();

    RestoreScreen(image);
    const std::string reset = kResetSeq;
    std::string expected = "\x1b[1;37;40m\x1b[2J\x1b[H";
    expected += Pos(1, 1) + "\x1b[1;33;44mab" + reset;
    expected += Pos(1, 3) + "\x1b[1;31;40mc" + reset;
    expected += Pos(1, 4) + "\x1b[1;31;40md" + reset;
    expected += Pos(1, 5) + "\x1b[0;37;40m " + reset;
    expected += Pos(1, 6) + "\x1b[0;37;40m" + std::string(75, ' ') + reset + "\r\n";
    for (int row = 2; row <= 22; ++row) {
        expected += Pos(row, 1) + "\x1b[0;37;40m" + std::string(80, ' ') + reset + "\r\n";
    }
    const std::string blinkGreen = "\x1b[1;32;40m\x1b[5;32;40m";
    expected += Pos(23, 1) + "\x1b[0;37;40m" + std::string(79, ' ') + reset;
    expected += Pos(23, 80) + blinkGreen + "z" + reset;
    expected += Pos(23, 80) + blinkGreen + reset;
    EXPECT_EQ(fake.line.Take(), expected);
}

}  // namespace
}  // namespace kestrel::testing
