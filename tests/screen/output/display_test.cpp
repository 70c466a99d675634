// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/output/display.h"

#include "core/session_state.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class DisplayTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        UseRemoteAnsiCaller();
    }
};

TEST_F(DisplayTest, ColourPairSegmentIsSentWhole) {
    DisplayText("@Hi@", {.Foreground = 7, .Background = 0, .Row = 3, .Column = 5, .ColorCodes = 1});
    EXPECT_EQ(fake.line.Take(),
              Pos(3, 5) + "\x1b[0;37;40m" + kResetSeq + "\x1b[1;36;40mHi" + kResetSeq + "\x1b[0;37;40m" + kResetSeq);
    EXPECT_EQ(Session().CursorColumn, 7);
    EXPECT_EQ(ScreenRow(3, 5, 6), "Hi");
    EXPECT_EQ(AttrAt(3, 5), 0x0b);
}

TEST_F(DisplayTest, CallerWithoutAnsiGetsPlainTextOnly) {
    Session().Caller.AnsiDetected = 0;
    DisplayText("@Hi@", {.Foreground = 7, .Background = 0, .Row = 3, .Column = 5, .ColorCodes = 1});
    EXPECT_EQ(fake.line.Take(), "Hi");
}

TEST_F(DisplayTest, CallerWithoutColourGetsPositionAndPlainText) {
    Session().Caller.AnsiGraphics = 0;
    DisplayText("@Hi@", {.Foreground = 7, .Background = 0, .Row = 3, .Column = 5, .ColorCodes = 1});
    EXPECT_EQ(fake.line.Take(), Pos(3, 5) + "Hi" + kResetSeq);
}

struct SegmentCase {
    const char* text;
    std::string segmentColour;
};

TEST_F(DisplayTest, ModifiersChangeTheSegmentColour) {
    const SegmentCase cases[] = {
        {"*@Hi@", "\x1b[0;36;40m"},
        {"%@Hi@", "\x1b[1;36;40m\x1b[5;36;40m"},
        {"%*@Hi@", "\x1b[5;36;40m"},
        {"*%@Hi@", "\x1b[5;36;40m"},
    };
    for (const auto& c : cases) {
        DisplayText(c.text, {.Foreground = 7, .Background = 0, .Row = 3, .Column = 5, .ColorCodes = 1});
        EXPECT_EQ(fake.line.Take(), Pos(3, 5) + "\x1b[0;37;40m" + kResetSeq + c.segmentColour + "Hi" + kResetSeq +
                                        "\x1b[0;37;40m" + kResetSeq)
            << c.text;
        EXPECT_EQ(Session().CursorColumn, 7) << c.text;
    }
}

TEST_F(DisplayTest, BlinkDoublesBrightColoursOnly) {
    DisplayText("X", {.Foreground = 14, .Background = 0, .Blink = 1, .Row = 1, .Column = 1});
    EXPECT_EQ(fake.line.Take(), Pos(1, 1) + "\x1b[1;33;40m\x1b[5;33;40mX" + kResetSeq);
    DisplayText("X", {.Foreground = 6, .Background = 0, .Blink = 1, .Row = 1, .Column = 1});
    EXPECT_EQ(fake.line.Take(), Pos(1, 1) + "\x1b[5;33;40mX" + kResetSeq);
    EXPECT_EQ(AttrAt(1, 1), 0x86);
}

TEST_F(DisplayTest, LoneMarkerStaysInTheText) {
    DisplayText("a@b", {.Foreground = 7, .Background = 0, .Row = 2, .Column = 10, .ColorCodes = 1});
    EXPECT_EQ(fake.line.Take(), Pos(2, 10) + "\x1b[0;37;40ma@b" + kResetSeq);
    EXPECT_EQ(ScreenRow(2, 10, 12), "a@b");
    EXPECT_EQ(Session().CursorColumn, 13);
}

TEST_F(DisplayTest, NestedPairsReturnToTheCallColour) {
    DisplayText("@a{b{c@", {.Foreground = 7, .Background = 0, .Row = 1, .Column = 1, .ColorCodes = 1});
    EXPECT_EQ(ScreenRow(1, 1, 3), "abc");
    EXPECT_EQ(AttrAt(1, 1), 11);
    EXPECT_EQ(AttrAt(1, 2), 14);
    EXPECT_EQ(AttrAt(1, 3), 7);  // after the inner pair: the call's colour
}

struct PositionCase {
    int row, column;
    int expectRow, expectColumn;
};

TEST_F(DisplayTest, PositionsAreClampedNeverRefused) {
    Session().CursorRow = 5;
    Session().CursorColumn = 9;
    const PositionCase cases[] = {{30, 1, 23, 1}, {0, 0, 23, 2}, {4, 95, 4, 80}, {-3, -7, 1, 1}};
    for (const auto& c : cases) {
        DisplayText("x", {.Foreground = 15, .Background = 0, .Row = c.row, .Column = c.column});
        EXPECT_EQ(fake.line.Take(), Pos(c.expectRow, c.expectColumn) + "\x1b[1;37;40mx" + kResetSeq);
    }
}

TEST_F(DisplayTest, LongTextStopsTheColumnAt80) {
    DisplayText(std::string(30, 'z'), {.Foreground = 15, .Background = 0, .Row = 1, .Column = 70});
    EXPECT_EQ(Session().CursorColumn, 80);
}

TEST_F(DisplayTest, CentringIgnoresTheColumn) {
    DisplayText(" Would you like to view the instructions ? y/N  ",
                {.Foreground = 13, .Background = 0, .Row = 11, .Column = 7, .Center = 1, .ColorCodes = 1});
    EXPECT_EQ(fake.line.Take().substr(0, 8), Pos(11, 16));
    DisplayText("0123456789", {.Foreground = 13, .Background = 0, .Row = 11, .Column = 7, .Center = 1});
    EXPECT_EQ(fake.line.Take().substr(0, 8), Pos(11, 35));
    DisplayText(std::string(79, 'x'), {.Foreground = 13, .Background = 0, .Row = 11, .Column = 7, .Center = 1});
    EXPECT_EQ(fake.line.Take().substr(0, 7), Pos(11, 1));
}

TEST_F(DisplayTest, BeepReachesTheCallerOnly) {
    DisplayText("hey", {.Foreground = 15, .Background = 0, .Beep = 1, .Row = 1, .Column = 1});
    EXPECT_EQ(fake.line.Take(), Pos(1, 1) + "\x1b[1;37;40mhey" + kResetSeq + "\x07");
    EXPECT_EQ(ScreenRow(1, 1, 4), "hey ");
}

TEST_F(DisplayTest, LocalModeSendsNothing) {
    Session().Caller.LocalMode = 1;
    DisplayText("hey", {.Foreground = 15, .Background = 0, .Row = 2, .Column = 2});
    EXPECT_EQ(fake.line.Take(), "");
    EXPECT_EQ(ScreenRow(2, 2, 4), "hey");
}

TEST_F(DisplayTest, LocalScreenOffWritesNothingLocally) {
    Session().Caller.LocalScreenOn = 0;
    DisplayText("hey", {.Foreground = 15, .Background = 0, .Row = 2, .Column = 2});
    EXPECT_EQ(ScreenRow(2, 2, 4), "   ");
    EXPECT_NE(fake.line.Take(), "");
}

TEST_F(DisplayTest, CaseModes) {
    DisplayText("MiXed", {.Foreground = 15, .Background = 0, .Row = 1, .Column = 1, .CaseMode = TextCase::Upper});
    EXPECT_EQ(ScreenRow(1, 1, 5), "MIXED");
    DisplayText("MiXed", {.Foreground = 15, .Background = 0, .Row = 2, .Column = 1, .CaseMode = TextCase::Lower});
    EXPECT_EQ(ScreenRow(2, 1, 5), "mixed");
}

TEST_F(DisplayTest, SuppressedColourCodesShowTheMarkersAndTheFlagClears) {
    Session().SuppressColorCodes = 1;
    DisplayText("@Hi@", {.Foreground = 7, .Background = 0, .Row = 1, .Column = 1, .ColorCodes = 1});
    EXPECT_EQ(fake.line.Take(), Pos(1, 1) + "\x1b[0;37;40m@Hi@" + kResetSeq);
    EXPECT_EQ(Session().SuppressColorCodes, 0);
}

TEST_F(DisplayTest, ColoursOutsideTheTablesFallBackToWhiteOnBlack) {
    std::string fore, back;
    MakeAnsiColor(99, 9, fore, back);
    EXPECT_EQ(fore + back, "\x1b[1;37;40m");
    MakeAnsiColor(-1, 0, fore, back);
    EXPECT_EQ(fore + back, "\x1b[1;37;40m");
    MakeAnsiColor(1, 4, fore, back);
    EXPECT_EQ(fore + back, "\x1b[0;34;41m");
    Session().Caller.AnsiGraphics = 0;
    MakeAnsiColor(1, 4, fore, back);
    EXPECT_EQ(fore + back, "\x1b[1;37;40m");
}

TEST(StripColorCodes, RemovesTwoAndThreeCharacterCodesOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"a*@b", "ab"},
        {"%@x", "x"},
        {"%*@x", "x"},
        {"*%}x", "x"},
        {"**@", "*"},
        {"*%*@", "*"},
        {"*@*@", "*@"},  // the second code slides into the examined place
                         // and stays
        {"*^%`%*~", "%`"},
        {"50% off", "50% off"},
        {"*x%", "*x%"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        StripColorCodes(text, 1);
        EXPECT_EQ(text, out) << in;
    }
    std::string text = "*@*@";
    StripColorCodes(text, 3);
    EXPECT_EQ(text, "*@");
}

TEST_F(DisplayTest, ClearScreenReducesTheBackground) {
    const std::pair<int, const char*> cases[] = {{12, "\x1b[1;37;41m"},
                                                 {40, "\x1b[1;37;40m"},
                                                 {3, "\x1b[1;37;46m"},
                                                 {17, "\x1b[1;37;44m"},
                                                 {25, "\x1b[1;37;44m"}};
    for (const auto& [asked, colour] : cases) {
        ClearScreen(asked);
        EXPECT_EQ(fake.line.Take(), colour + std::string("\x1b[2J\x1b[H")) << asked;
        EXPECT_EQ(Session().CursorRow, 1);
        EXPECT_EQ(Session().CursorColumn, 1);
    }
    EXPECT_EQ(AttrAt(10, 10), 0x1f);
    Session().Caller.AnsiDetected = 0;
    ClearScreen(0);
    EXPECT_EQ(fake.line.Take(), "\x0c");
}

TEST_F(DisplayTest, NewLinesPastTheBottomSendAnExtraLineEnd) {
    Session().CursorRow = 22;
    Session().CursorColumn = 40;
    NewLines(3);
    EXPECT_EQ(fake.line.Take(), std::string("\r\n\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(Session().CursorRow, 23);
    EXPECT_EQ(Session().CursorColumn, 1);

    Session().CursorRow = 22;
    Session().InputText = "\r";
    NewLines(3);
    EXPECT_EQ(fake.line.Take(), std::string("\r\n\r\n\r\n"));

    Session().CursorColumn = 9;
    NewLines(0);
    EXPECT_EQ(fake.line.Take(), "");
    EXPECT_EQ(Session().CursorColumn, 9);
}

TEST_F(DisplayTest, LocalTextAreaScrollsAtRow23AndKeepsTheStatusRows) {
    fake.console.Model().At(24, 1).ch = 'S';
    DisplayText("top", {.Foreground = 15, .Background = 0, .Row = 1, .Column = 1});
    DisplayText("bottom", {.Foreground = 15, .Background = 0, .Row = 23, .Column = 1});
    NewLines(1);
    EXPECT_EQ(ScreenRow(22, 1, 6), "bottom");
    EXPECT_EQ(ScreenRow(24, 1, 1), "S");
}

TEST_F(DisplayTest, ResetsTheLocalDrawingColour) {
    DisplayText("x", {.Foreground = 4, .Background = 2, .Row = 1, .Column = 1});
    EXPECT_EQ(fake.console.Model().Attribute(), 0x0f);
}

TEST(NumberText, HasTheSignPlace) {
    EXPECT_EQ(NumberText(72), " 72");
    EXPECT_EQ(NumberText(0), " 0");
    EXPECT_EQ(NumberText(-5), "-5");
}

}  // namespace
}  // namespace kestrel::testing
