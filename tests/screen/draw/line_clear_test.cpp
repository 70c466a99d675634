// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/draw/line_clear.h"

#include "screen/output/display.h"
#include "core/session_state.h"
#include "support/case_names.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class LineClearTest : public DoorTest {
protected:
    void FillRow(int row, char ch, uint8_t attr) {
        for (int c = 1; c <= 80; ++c) fake.console.Model().At(row, c) = Cell{static_cast<uint8_t>(ch), attr};
    }
};

TEST_F(LineClearTest, ClearToEolSendsItsThreeStrings) {
    UseRemoteAnsiCaller();
    FillRow(22, 'x', 0x1e);
    Session().CursorRow = 4;
    Session().CursorColumn = 9;
    ClearToEol(22, 1, 0);
    const std::string place = Pos(22, 1) + "\x1b[0;30;40m" + kResetSeq;
    EXPECT_EQ(fake.line.Take(), place + "\x1b[1;37;40m\x1b[0K" + place);
    EXPECT_EQ(Session().CursorRow, 22);
    EXPECT_EQ(Session().CursorColumn, 1);
    EXPECT_EQ(ScreenRow(22), std::string(80, ' '));
    EXPECT_EQ(AttrAt(22, 80), 0x0f);
}

TEST_F(LineClearTest, ClearToEolPaintsInTheBackgroundFromTheColumnOn) {
    FillRow(7, 'x', 0x07);
    ClearToEol(7, 41, 4);
    EXPECT_EQ(ScreenRow(7, 1, 40), std::string(40, 'x'));
    EXPECT_EQ(ScreenRow(7, 41, 80), std::string(40, ' '));
    EXPECT_EQ(AttrAt(7, 41), 0x4f);
    EXPECT_EQ(AttrAt(7, 40), 0x07);
}

struct OutsideCase {
    bool span;  // ClearLineSpan, else ClearToEol
    int row, column, count;
};

void PrintTo(const OutsideCase& c, std::ostream* out) {
    *out << (c.span ? "span" : "to end") << " row " << c.row << " column " << c.column << " count " << c.count;
}

class LineClearOutsideTest : public LineClearTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(LineClearOutsideTest, DoNothing) {
    const OutsideCase& c = GetParam();
    UseRemoteAnsiCaller();
    for (int r = 1; r <= 25; ++r) FillRow(r, 'x', 0x07);
    Session().CursorRow = 3;
    Session().CursorColumn = 4;
    const ScreenImage before = fake.console.Image();
    if (c.span) {
        ClearLineSpan(c.row, c.column, c.count, 1);
    } else {
        ClearToEol(c.row, c.column, 1);
    }
    EXPECT_EQ(fake.line.Take(), "");
    EXPECT_EQ(fake.console.Image(), before);
    EXPECT_EQ(Session().CursorRow, 3);
    EXPECT_EQ(Session().CursorColumn, 4);
}

INSTANTIATE_TEST_SUITE_P(Bounds, LineClearOutsideTest,
                         ::testing::Values(OutsideCase{false, 24, 1, 0}, OutsideCase{false, 0, 1, 0},
                                           OutsideCase{false, 5, 0, 0}, OutsideCase{false, 5, 81, 0},
                                           OutsideCase{true, 5, 71, 10}, OutsideCase{true, 24, 1, 2},
                                           OutsideCase{true, 5, 0, 2}, OutsideCase{true, 5, 1, -5}),
                         CaseNames());

TEST_F(LineClearTest, LineSpanBlanksCountCellsWithoutMovingOn) {
    UseRemoteAnsiCaller();
    FillRow(5, 'x', 0x07);
    ClearLineSpan(5, 70, 10, 1);
    EXPECT_EQ(ScreenRow(5, 70, 79), std::string(10, ' '));
    EXPECT_EQ(AttrAt(5, 70), 0x1f);
    EXPECT_EQ(AttrAt(5, 79), 0x1f);
    EXPECT_EQ(ScreenRow(5, 69, 69), "x");
    EXPECT_EQ(ScreenRow(5, 80, 80), "x");
    const std::string place = Pos(5, 70) + "\x1b[0;30;40m" + kResetSeq;
    EXPECT_EQ(fake.line.Take(), place + "\x1b[1;37;44m" + std::string(10, ' ') + place);
    EXPECT_EQ(Session().CursorColumn, 70);
}

TEST_F(LineClearTest, LocalRunLeavesTheCursorWhereItWas) {
    FillRow(9, 'x', 0x07);
    Session().CursorRow = 3;
    Session().CursorColumn = 12;
    ClearToEol(9, 5, 0);
    ClearLineSpan(9, 1, 2, 0);
    EXPECT_EQ(ScreenRow(9, 1, 4), "  xx");
    EXPECT_EQ(ScreenRow(9, 5, 80), std::string(76, ' '));
    EXPECT_EQ(Session().CursorRow, 3);
    EXPECT_EQ(Session().CursorColumn, 12);
    EXPECT_EQ(fake.console.Model().Row(), 3);
    EXPECT_EQ(fake.console.Model().Column(), 12);
    EXPECT_EQ(fake.line.Take(), "");
}

TEST_F(LineClearTest, CallerWithoutAnsiGetsNoSequences) {
    UseRemoteAnsiCaller();
    Session().Caller.AnsiDetected = 0;
    FillRow(9, 'x', 0x07);
    Session().CursorRow = 3;
    Session().CursorColumn = 12;
    ClearToEol(9, 5, 0);
    ClearLineSpan(9, 1, 2, 0);
    EXPECT_EQ(fake.line.Take().find('\x1b'), std::string::npos);
    EXPECT_EQ(ScreenRow(9, 1, 4), "  xx");
    EXPECT_EQ(Session().CursorRow, 3);
    EXPECT_EQ(Session().CursorColumn, 12);
}

TEST_F(LineClearTest, SaveScreenCopiesEveryCellAsCharacterAndAttribute) {
    DisplayText("Hi",
                {.Foreground = 14, .Background = 1, .Blink = 1, .Row = 3, .Column = 5});  // blinking yellow on blue
    fake.console.Model().At(25, 80) = Cell{0xdb, 0x4f};
    ScreenImage cells{};
    cells = SaveScreen();
    ASSERT_EQ(cells.size(), 2000u);
    const auto word = [&](int row, int col) { return cells[static_cast<size_t>((row - 1) * 80 + col - 1)]; };
    EXPECT_EQ(word(3, 5), 'H' | 0x9e << 8);
    EXPECT_EQ(word(3, 6), 'i' | 0x9e << 8);
    EXPECT_EQ(word(3, 7), ' ' | 0x07 << 8);
    EXPECT_EQ(word(25, 80), 0x4fdb);
    EXPECT_EQ(word(1, 1), 0x0720);
}

}  // namespace
}  // namespace kestrel::testing
