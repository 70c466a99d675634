// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/local_screen.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

TEST_F(SupervisionTest, F9TurnsTheLocalScreenOffAndOn) {
    DisplayText("before", {.Foreground = 14, .Background = 0, .Row = 3, .Column = 1});
    HandleSysopKey(kF9);
    SessionState& s = Session();
    EXPECT_EQ(s.Caller.LocalScreenOn, 0);
    const ScreenModel& screen = fake.console.Model();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
    EXPECT_EQ(AttrAt(24, 1), 0x07);
    EXPECT_FALSE(screen.CursorVisible());
    EXPECT_EQ(screen.AreaBottom(), 25);

    fake.line.Take();
    DisplayText("while off", {.Foreground = 14, .Background = 0, .Row = 4, .Column = 1});
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(4, 1, 9), std::string(9, ' '));
    EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
    EXPECT_TRUE(Contains(fake.line.Take(), "while off"));

    HandleSysopKey(kF9);
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
    EXPECT_EQ(ScreenRow(24, 1, 2), "2 ");
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
    EXPECT_EQ(AttrAt(25, 80), 0x70);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.AreaBottom(), 23);
    // The door's rows come back as they stand, what was drawn while off too.
    EXPECT_EQ(ScreenRow(3, 1, 6), "before");
    EXPECT_EQ(ScreenRow(4, 1, 9), "while off");
    EXPECT_EQ(AttrAt(4, 1), 0x0e);
    DisplayText("after", {.Foreground = 14, .Background = 0, .Row = 5, .Column = 1});
    EXPECT_EQ(ScreenRow(5, 1, 5), "after");
}

// A local game whose board is drawn afresh while the screen is off (a new
// hole: a clear, a box, a line into it, a line cleared): F9 on shows that
// board, not the one before, nor a blank one.
TEST_F(SupervisionTest, F9OnShowsTheNewBoard) {
    DisplayText("old board", {.Foreground = 14, .Background = 0, .Row = 10, .Column = 1});
    HandleSysopKey(kF9);
    ClearScreen(0);
    DrawBox({.Top = 2, .Left = 2, .Bottom = 6, .Right = 20, .Style = 1, .BorderForeground = 9});
    DrawLine({.Row = 4, .Column = 2, .Length = 19, .Direction = "H", .LineStyle = 2, .Foreground = 9, .Background = 0});
    DisplayText("Hole 2", {.Foreground = 15, .Background = 0, .Row = 3, .Column = 4});
    DisplayText("to be cleared", {.Foreground = 15, .Background = 0, .Row = 12, .Column = 1});
    ClearToEol(12, 3, 0);
    EXPECT_EQ(ScreenRow(2), std::string(80, ' '));

    HandleSysopKey(kF9);
    EXPECT_EQ(ScreenRow(2, 2, 3), "\xda\xc4");
    EXPECT_EQ(ScreenRow(4, 2, 3), "\xd8\xcd") << "the line crosses the box as drawn";
    EXPECT_EQ(ScreenRow(3, 4, 9), "Hole 2");
    EXPECT_EQ(AttrAt(3, 4), 0x0f);
    EXPECT_EQ(ScreenRow(12, 1, 4), "to  ");
    EXPECT_EQ(ScreenRow(10, 1, 9), std::string(9, ' '));
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
}

// Keys typed and erased while the screen is off come back as the line stands.
TEST_F(SupervisionTest, F9OnShowsTheLineTypedWhileOff) {
    UseRemoteAnsiCaller();
    HandleSysopKey(kF9);
    fake.line.Send(
        "abc\x08\x08"
        "d\r",
        100);
    const InputResult typed = GetInput({.MaxLength = 10,
                                        .TimeoutSecs = 60,
                                        .EchoForeground = 15,
                                        .AutoEnter = false,
                                        .PromptForeground = 15,
                                        .Row = 4,
                                        .Column = 10});
    EXPECT_EQ(typed.Text, "ad");
    HandleSysopKey(kF9);
    EXPECT_EQ(ScreenRow(4, 10, 13), "ad  ");
}

}  // namespace
}  // namespace kestrel::testing
