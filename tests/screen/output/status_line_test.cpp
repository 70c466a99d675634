// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>

#include "screen/output/display.h"
#include "core/session_state.h"
#include "screen/output/status_line.h"
#include "support/fake_platform.h"

namespace kestrel {
namespace {

using testing::DoorTest;

constexpr uint8_t kGrey = 0x70;       // black on light grey
constexpr uint8_t kNode = 0x4E;       // yellow on red
constexpr uint8_t kFlagBlink = 0xF0;  // blinking black on light grey

// An 80-column row of blanks with texts placed at their columns.
struct RowText {
    std::string text = std::string(80, ' ');
    RowText& At(int column, const std::string& part) {
        text.replace(static_cast<size_t>(column - 1), part.size(), part);
        return *this;
    }
};

class StatusLineTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        SessionState& s = Session();
        s.Caller.NodeNumber = 3;
        s.Caller.ConnectBaud = "2400";
        s.Caller.ErrorCorrecting = 1;
        s.Caller.LocalMode = 0;
        s.Caller.UserName = "JOHN SMITH";
        s.ProgramName = "Kestrel Golf";
        s.ProgramVersion = " v1.0";
        s.DropFileKind = 1;
        s.Caller.SysopNextFlag = "X";
        s.Caller.TimeOfCall = "12:58";
        s.Caller.CallStartMinute = 12 * 60 + 58;
        s.ProgramStartMinute = 13 * 60;
        s.Caller.LastDateCalled = "12-20-93";
        s.Caller.SecurityLevel = 110;
        s.Caller.TimesOn = 5;
        s.Caller.TotalUploads = 3;
        s.Caller.TotalDownloads = 12;
        s.Caller.MinutesLeft = 60;
        s.CursorRow = 7;
        s.CursorColumn = 12;
    }

    void ExpectRow(int row, const std::string& expected) { EXPECT_EQ(ScreenRow(row), expected) << "row " << row; }
};

TEST_F(StatusLineTest, StatusDisplayCellByCell) {
    ShowStatusLine();  // clock 13:05:09

    ExpectRow(24, RowText{}
                      .At(1, "3")
                      .At(3, "(2400E) JOHN SMITH")
                      .At(31, "Kestrel Golf v1.0")
                      .At(71, "  7")
                      .At(74, "X")
                      .At(75, "12:58")
                      .text);
    ExpectRow(25, RowText{}
                      .At(1, "G")
                      .At(3, "(12-20-93)  ")
                      .At(15, "Sec(0)=110")
                      .At(27, "Times On= 5   Up:Dn=3:12")
                      .At(60, "HOME=Help")
                      .At(71, " 55")
                      .At(75, "13:05")
                      .text);
    for (int row = 24; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            uint8_t expected = kGrey;
            if (row == 24 && col <= 2) expected = kNode;
            if (row == 24 && col == 74) expected = kFlagBlink;
            EXPECT_EQ(AttrAt(row, col), expected) << row << "," << col;
        }
    }
    EXPECT_EQ(Session().StatusHelpShown, 0);
}

TEST_F(StatusLineTest, ConsoleIsLeftForDoorOutput) {
    DisplayText("top line", {.Foreground = 14, .Background = 1, .Row = 1, .Column = 1});
    ShowStatusLine();

    const ScreenModel& screen = fake.console.Model();
    EXPECT_EQ(screen.AreaTop(), 1);
    EXPECT_EQ(screen.AreaBottom(), 23);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.Attribute(), 0x0F);
    EXPECT_EQ(screen.Row(), Session().CursorRow);
    EXPECT_EQ(screen.Column(), Session().CursorColumn);
    // Writing the bottom-right cell did not scroll the screen.
    EXPECT_EQ(ScreenRow(1, 1, 8), "top line");
    EXPECT_EQ(AttrAt(25, 80), kGrey);
}

TEST_F(StatusLineTest, NothingReachesTheCaller) {
    fake.line.open = true;
    ShowStatusLine();
    ToggleStatusHelp();
    EXPECT_EQ(fake.line.Take(), "");
}

TEST_F(StatusLineTest, ErrorCorrectionOnlyForARemoteCaller) {
    Session().Caller.LocalMode = 1;
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(24, 3, 21), "(2400) JOHN SMITH  ");
}

TEST_F(StatusLineTest, NodeNumberWidths) {
    struct Case {
        int node;
        std::string start;
        int redCells;
    };
    for (const Case& c : {Case{3, "3 (2400E)", 2}, Case{12, "12(2400E)", 2}, Case{123, "123(2400E", 3}}) {
        Session().Caller.NodeNumber = static_cast<int16_t>(c.node);
        ShowStatusLine();
        EXPECT_EQ(ScreenRow(24, 1, 9), c.start) << c.node;
        for (int col = 1; col <= 4; ++col) {
            EXPECT_EQ(AttrAt(24, col), col <= c.redCells ? kNode : kGrey) << c.node << " col " << col;
        }
    }
}

TEST_F(StatusLineTest, TitlePlacement) {
    SessionState& s = Session();
    // 18 characters together start in column 30.
    s.ProgramName = "Kestrel Golf";
    s.ProgramVersion = " v1.00";
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(24, 29, 48), " Kestrel Golf v1.00 ");

    // A name that runs past the centre pushes the title two columns on.
    s.Caller.UserName = "BARTHOLOMEW MONTGOMERY-WETHERINGTON";  // ends in column 45
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(24, 38, 66), "ERINGTON  Kestrel Golf v1.00 ");
}

TEST_F(StatusLineTest, OverlongTextStaysOnItsRow) {
    SessionState& s = Session();
    s.Caller.UserName = std::string(120, 'W');
    DisplayText("row 23 stays", {.Foreground = 15, .Background = 0, .Row = 23, .Column = 1});
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(23, 1, 12), "row 23 stays");
    EXPECT_EQ(ScreenRow(25, 1, 3), "G (");
    EXPECT_EQ(ScreenRow(24, 75, 80), "12:58W");
}

TEST_F(StatusLineTest, ControlBytesInANameShowAsVisibleSubstitutes) {
    DisplayText("keep me", {.Foreground = 15, .Background = 0, .Row = 1, .Column = 1});
    Session().Caller.UserName = "A\x1b[2J\r\nB";
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(1, 1, 7), "keep me");
    EXPECT_EQ(ScreenRow(24, 11, 18), "A?[2J??B");
}

TEST_F(StatusLineTest, MinuteColumns) {
    struct Case {
        int callStartMinute;  // clock is 13:05
        std::string columns70to73;
    };
    for (const Case& c : {Case{13 * 60 - 2, "   7"}, Case{13 * 60 + 5, "   0"}, Case{13 * 60 + 5 - 999, " 999"},
                          Case{13 * 60 + 5 + 1440 - 1234, "1234"}}) {
        Session().Caller.CallStartMinute = static_cast<int16_t>(c.callStartMinute);
        ShowStatusLine();
        EXPECT_EQ(ScreenRow(24, 70, 73), c.columns70to73) << c.callStartMinute;
    }
    Session().Caller.MinutesLeft = 1100;
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(25, 70, 73), "1095");
}

TEST_F(StatusLineTest, TimesOnFormats) {
    struct Case {
        int timesOn;
        std::string shown;
    };
    for (const Case& c : {Case{5, " 5 "}, Case{0, " 0 "}, Case{42, "42"}, Case{123, "123"}, Case{1234, "1,234"},
                          Case{12345, "12,345"}}) {
        Session().Caller.TimesOn = static_cast<int16_t>(c.timesOn);
        ShowStatusLine();
        const std::string expected = "Times On=" + c.shown + "  Up:Dn=3:12 ";
        EXPECT_EQ(ScreenRow(25, 27, 26 + static_cast<int>(expected.size())), expected) << c.timesOn;
    }
}

TEST_F(StatusLineTest, NextFlagOnlyForPcboardFiles) {
    for (int kind : {1, 2, 3, 6}) {
        Session().DropFileKind = static_cast<int16_t>(kind);
        ShowStatusLine();
        EXPECT_EQ(ScreenRow(24, 74, 74), kind <= 2 ? "X" : " ") << kind;
    }
}

TEST_F(StatusLineTest, AnsiLetter) {
    Session().Caller.AnsiDetected = 0;
    ShowStatusLine();
    EXPECT_EQ(ScreenRow(25, 1, 2), "A ");
}

TEST_F(StatusLineTest, TimeValues) {
    struct Case {
        int minutesLeft;
        int deducted;
        int startMinute;  // clock is 13:05
        int remaining;
        int inDoor;
    };
    for (const Case& c :
         {Case{60, -10, 12 * 60 + 50, 55, 15}, Case{60, 50, 12 * 60 + 50, 0, 15}, Case{60, 0, 13 * 60 + 5, 60, 0},
          Case{60, 59, 13 * 60 + 5, 1, 0}, Case{60, 61, 13 * 60 + 5, 0, 0}}) {
        SessionState& s = Session();
        s.Caller.MinutesLeft = static_cast<int16_t>(c.minutesLeft);
        s.Caller.MinutesDeducted = static_cast<int16_t>(c.deducted);
        s.ProgramStartMinute = static_cast<int16_t>(c.startMinute);
        ShowStatusLine();
        EXPECT_EQ(s.Caller.MinutesRemaining, c.remaining) << c.deducted;
        EXPECT_EQ(s.MinutesInDoor, c.inDoor) << c.deducted;
    }
}

TEST_F(StatusLineTest, TimeValuesAcrossMidnight) {
    SessionState& s = Session();
    s.ProgramStartMinute = 23 * 60 + 50;
    s.Caller.CallStartMinute = 23 * 60 + 45;
    fake.clock.Set(1993, 12, 22, 0, 10, 0);
    ShowStatusLine();
    EXPECT_EQ(s.MinutesInDoor, 20);
    EXPECT_EQ(s.Caller.MinutesOnline, 25);
    EXPECT_EQ(s.Caller.MinutesRemaining, 40);
}

TEST_F(StatusLineTest, ScreenOffUpdatesValuesAndDrawsNothing) {
    SessionState& s = Session();
    s.Caller.LocalScreenOn = 0;
    s.StatusHelpShown = 1;
    ShowStatusLine();
    EXPECT_EQ(s.Caller.MinutesRemaining, 55);
    EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(AttrAt(24, 1), 0x07);

    ToggleStatusHelp();
    EXPECT_EQ(s.StatusHelpShown, 0);
    ToggleStatusHelp();
    EXPECT_EQ(s.StatusHelpShown, 1);
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
}

TEST_F(StatusLineTest, KeyHelpVariants) {
    struct Case {
        int kind;
        std::string row24;
    };
    const Case cases[] = {
        {1, "3 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level- "},
        {3, "3  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level  "},
    };
    for (const Case& c : cases) {
        Session().DropFileKind = static_cast<int16_t>(c.kind);
        Session().StatusHelpShown = 0;
        ToggleStatusHelp();
        EXPECT_EQ(Session().StatusHelpShown, 1);
        ASSERT_EQ(c.row24.size(), 80u);
        EXPECT_EQ(ScreenRow(24), c.row24) << c.kind;
        EXPECT_EQ(AttrAt(24, 1), kNode);
        for (int col = 3; col <= 80; ++col) EXPECT_EQ(AttrAt(24, col), kGrey) << col;
    }
}

TEST_F(StatusLineTest, KeyHelpFlags) {
    struct Case {
        int printer, page, alarm;
        char at12, at24, at47;
    };
    for (const Case& c : {Case{-1, 0, 0, 'Y', 'N', 'N'}, Case{0, -1, 0, 'N', 'Y', 'N'}, Case{0, 0, -1, 'N', 'N', 'Y'},
                          Case{1, 1, 1, 'N', 'N', 'N'}}) {
        SessionState& s = Session();
        s.Caller.PrinterOn = static_cast<int16_t>(c.printer);
        s.Caller.PageBell = static_cast<int16_t>(c.page);
        s.Caller.CallerAlarm = static_cast<int16_t>(c.alarm);
        s.StatusHelpShown = 0;
        ToggleStatusHelp();
        std::string expected = "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat ";
        expected[11] = c.at12;
        expected[23] = c.at24;
        expected[46] = c.at47;
        EXPECT_EQ(ScreenRow(25), expected);
    }
}

TEST_F(StatusLineTest, ToggleTwiceReturnsToStatus) {
    ShowStatusLine();
    const std::string row24 = ScreenRow(24);
    const std::string row25 = ScreenRow(25);
    ToggleStatusHelp();
    EXPECT_NE(ScreenRow(25), row25);
    ToggleStatusHelp();
    EXPECT_EQ(Session().StatusHelpShown, 0);
    EXPECT_EQ(ScreenRow(24), row24);
    EXPECT_EQ(ScreenRow(25), row25);
}

}  // namespace
}  // namespace kestrel
