// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/draw/boxes_lines.h"

#include "core/session_state.h"
#include "support/case_names.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

std::string Repeat(int count, int code) { return std::string(static_cast<size_t>(count), static_cast<char>(code)); }
std::string C(int code) { return Repeat(1, code); }

class BoxTest : public DoorTest {
protected:
    // Puts a character with a PC attribute straight onto the local screen.
    void Place(int row, int col, int ch, uint8_t attr) {
        fake.console.Model().At(row, col) = Cell{static_cast<uint8_t>(ch), attr};
    }
};

TEST_F(BoxTest, FilledSingleBoxSendsEveryPieceWithItsColours) {
    UseRemoteAnsiCaller();
    DrawBox(
        {.Top = 10, .Left = 12, .Bottom = 12, .Right = 66, .Style = 1, .BorderForeground = 9, .FillForeground = 12});

    const std::string top = C(218) + Repeat(53, 196) + C(191);
    const std::string bottom = C(192) + Repeat(53, 196) + C(217);
    const std::string expected = Pos(10, 12) + "\x1b[1;34;40m" + top + kResetSeq +              //
                                 Pos(11, 12) + "\x1b[1;34;40m" + C(179) + kResetSeq +           //
                                 Pos(11, 13) + "\x1b[1;31;40m" + Repeat(53, ' ') + kResetSeq +  //
                                 Pos(11, 66) + "\x1b[1;34;40m" + C(179) + kResetSeq +           //
                                 Pos(12, 12) + "\x1b[1;34;40m" + bottom + kResetSeq;
    EXPECT_EQ(fake.line.Take(), expected);
    EXPECT_EQ(ScreenRow(10, 12, 66), top);
    EXPECT_EQ(ScreenRow(12, 12, 66), bottom);
    EXPECT_EQ(AttrAt(11, 12), 0x09);
    EXPECT_EQ(AttrAt(11, 40), 0x0c);
}

struct StyleCase {
    int style;
    int topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << "style " << c.style; }

class BoxStyleTest : public BoxTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(BoxStyleTest, FrameUsesTheStyleCharacters) {
    const StyleCase& c = GetParam();
    DrawBox(
        {.Top = 2, .Left = 3, .Bottom = 4, .Right = 8, .Style = c.style, .BorderForeground = 7, .TitleForeground = 7});
    EXPECT_EQ(ScreenRow(2, 3, 8), C(c.topLeft) + Repeat(4, c.horizontal) + C(c.topRight));
    EXPECT_EQ(ScreenRow(3, 3, 3), C(c.vertical));
    EXPECT_EQ(ScreenRow(3, 8, 8), C(c.vertical));
    EXPECT_EQ(ScreenRow(4, 3, 8), C(c.bottomLeft) + Repeat(4, c.horizontal) + C(c.bottomRight));
}

INSTANTIATE_TEST_SUITE_P(Styles, BoxStyleTest,
                         ::testing::Values(StyleCase{1, 218, 191, 192, 217, 179, 196},
                                           StyleCase{2, 201, 187, 200, 188, 186, 205},
                                           StyleCase{3, 214, 183, 211, 189, 186, 196},
                                           StyleCase{4, 213, 184, 212, 190, 179, 205},
                                           StyleCase{7, ' ', ' ', ' ', ' ', ' ', ' '}),
                         CaseNames());

struct TitleCase {
    int width;
    std::string title;
    std::string expectedTitle;  // what the caller's variable holds afterwards
    int leftRun, rightRun;
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << "width " << c.width << " title of " << c.title.size(); }

class BoxTitleTest : public BoxTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(BoxTitleTest, TitleIsCentredOrDropped) {
    const TitleCase& c = GetParam();
    const int right = 1 + c.width + 1;
    const bool titleShown = DrawBox({.Top = 5,
                                     .Left = 1,
                                     .Bottom = 7,
                                     .Right = right,
                                     .Style = 1,
                                     .BorderForeground = 9,
                                     .Title = c.title,
                                     .TitleForeground = 14,
                                     .TitleBackground = 1});
    EXPECT_EQ(titleShown, !c.expectedTitle.empty());
    const std::string top = ScreenRow(5, 1, right);
    if (c.expectedTitle.empty()) {
        EXPECT_EQ(top, C(218) + Repeat(c.width, 196) + C(191));
    } else {
        EXPECT_EQ(top, C(218) + Repeat(c.leftRun, 196) + C(180) + " " + c.title + " " + C(195) +
                           Repeat(c.rightRun, 196) + C(191));
        EXPECT_EQ(AttrAt(5, c.leftRun + 3), 0x1e);  // first title letter in 14 on 1
        EXPECT_EQ(AttrAt(5, 1), 0x09);
    }
    EXPECT_EQ(static_cast<int>(top.size()), c.width + 2);
}

INSTANTIATE_TEST_SUITE_P(Titles, BoxTitleTest,
                         ::testing::Values(TitleCase{20, "AB", "AB", 7, 7},  //
                                           TitleCase{21, "AB", "AB", 7, 8},
                                           TitleCase{20, std::string(16, 'T'), std::string(16, 'T'), 0, 0},
                                           TitleCase{20, std::string(17, 'T'), "", 0, 0}, TitleCase{2, "A", "", 0, 0}),
                         CaseNames());

TEST_F(BoxTest, BlackOnBlackFillLeavesTheInsideAlone) {
    for (int c = 1; c <= 10; ++c) Place(3, c, 'x', 0x0e);
    DrawBox({.Top = 2, .Left = 1, .Bottom = 4, .Right = 10, .Style = 1, .BorderForeground = 9, .FillChar = '#'});
    EXPECT_EQ(ScreenRow(3, 2, 9), "xxxxxxxx");
    DrawBox({.Top = 2,
             .Left = 1,
             .Bottom = 4,
             .Right = 10,
             .Style = 1,
             .BorderForeground = 9,
             .FillBackground = 2,
             .FillChar = '#'});
    EXPECT_EQ(ScreenRow(3, 2, 9), "########");
    EXPECT_EQ(AttrAt(3, 2), 0x20);
}

struct ShadowCase {
    uint8_t under;     // attribute of the cells under the shadow
    uint8_t expected;  // attribute they get
};

void PrintTo(const ShadowCase& c, std::ostream* out) { *out << "attribute " << static_cast<int>(c.under); }

class BoxShadowTest : public BoxTest, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(BoxShadowTest, ShadowDarkensWhatLiesUnderIt) {
    const ShadowCase& c = GetParam();
    for (int r = 1; r <= 6; ++r)
        for (int col = 1; col <= 20; ++col) Place(r, col, 'a' + r, c.under);
    DrawBox({.Top = 1, .Left = 1, .Bottom = 4, .Right = 10, .Style = 1, .BorderForeground = 9, .Shadow = 1});
    // Right of rows 2 to 4, and the row below from Left + 2 to Right + 2.
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(ScreenRow(r, 11, 12), std::string(2, static_cast<char>('a' + r))) << r;
        EXPECT_EQ(AttrAt(r, 11), c.expected) << r;
        EXPECT_EQ(AttrAt(r, 12), c.expected) << r;
    }
    EXPECT_EQ(ScreenRow(5, 3, 12), std::string(10, 'f'));
    EXPECT_EQ(AttrAt(5, 3), c.expected);
    EXPECT_EQ(AttrAt(5, 12), c.expected);
    // The top row and the cells next to the shadow are untouched.
    EXPECT_EQ(AttrAt(1, 11), c.under);
    EXPECT_EQ(AttrAt(5, 2), c.under);
    EXPECT_EQ(AttrAt(5, 13), c.under);
}

INSTANTIATE_TEST_SUITE_P(Shadows, BoxShadowTest,
                         ::testing::Values(ShadowCase{0x0f, 0x07}, ShadowCase{0x09, 0x01}, ShadowCase{0x4e, 0x06},
                                           ShadowCase{0x08, 0x08}, ShadowCase{0x07, 0x08}, ShadowCase{0x01, 0x08},
                                           ShadowCase{0x00, 0x08}),
                         CaseNames());

TEST_F(BoxTest, ShadowColourComesFromTheLastCellRead) {
    Place(3, 11, 'p', 0x0f);
    Place(3, 12, 'q', 0x02);
    DrawBox({.Top = 2, .Left = 1, .Bottom = 4, .Right = 10, .Style = 1, .BorderForeground = 9, .Shadow = 1});
    EXPECT_EQ(ScreenRow(3, 11, 12), "pq");
    EXPECT_EQ(AttrAt(3, 11), 0x08);
    EXPECT_EQ(AttrAt(3, 12), 0x08);
}

TEST_F(BoxTest, ShadowStopsAtTheRightEdge) {
    UseRemoteAnsiCaller();
    Place(3, 80, 'z', 0x0c);
    DrawBox({.Top = 2, .Left = 70, .Bottom = 4, .Right = 79, .Style = 1, .BorderForeground = 9, .Shadow = 1});
    EXPECT_EQ(ScreenRow(3, 80, 80), "z");
    EXPECT_EQ(AttrAt(3, 80), 0x04);

    // Right of this box there is no screen: only the row below gets a
    // shadow, cut at column 80.
    fake.line.Take();
    Place(5, 72, 'y', 0x0f);
    DrawBox({.Top = 2, .Left = 71, .Bottom = 4, .Right = 80, .Style = 1, .BorderForeground = 9, .Shadow = 1});
    const std::string sent = fake.line.Take();
    EXPECT_EQ(sent.find(Pos(3, 80), sent.find(Pos(3, 80)) + 1), std::string::npos);
    EXPECT_NE(sent.find(Pos(5, 73) + "\x1b[1;30;40m" + std::string(8, ' ') + kResetSeq), std::string::npos);
    EXPECT_EQ(AttrAt(5, 80), 0x08);
    EXPECT_EQ(AttrAt(5, 72), 0x0f);
}

class LineTest : public BoxTest {};

TEST_F(LineTest, HorizontalLengthIsCutAtColumn79) {
    DrawLine({.Row = 5, .Column = 3, .Length = 80, .Direction = "h", .LineStyle = 1, .Foreground = 7, .Background = 0});
    EXPECT_EQ(ScreenRow(5, 3, 79), Repeat(77, 196));
    EXPECT_EQ(ScreenRow(5, 80, 80), " ");
    DrawLine({.Row = 6, .Column = 1, .Length = 78, .Direction = "H", .LineStyle = 1, .Foreground = 7, .Background = 0});
    EXPECT_EQ(ScreenRow(6, 1, 78), Repeat(78, 196));
    EXPECT_EQ(ScreenRow(6, 79, 80), "  ");
}

TEST_F(LineTest, BoundsAreClampedNeverRefused) {
    DrawLine({.Row = 30,
              .Column = -4,
              .Length = 1,
              .Direction = "V",
              .LineStyle = 1,
              .Foreground = 7,
              .Background = 0});  // row 22, column 1, length 2 -> cut to 1 row
    EXPECT_EQ(ScreenRow(22, 1, 1), C(179));
    EXPECT_EQ(ScreenRow(23, 1, 1), " ");
    DrawLine(
        {.Row = 20, .Column = 5, .Length = 10, .Direction = "V", .LineStyle = 2, .Foreground = 7, .Background = 0});
    for (int r = 20; r <= 22; ++r) EXPECT_EQ(ScreenRow(r, 5, 5), C(186)) << r;
    EXPECT_EQ(ScreenRow(23, 5, 5), " ");
    DrawLine({.Row = 1,
              .Column = 80,
              .Length = 5,
              .Direction = "H",
              .EndStyle = 1,
              .LineStyle = 1,
              .Foreground = 7,
              .Background = 0});  // nothing fits: no crash, nothing drawn
    EXPECT_EQ(ScreenRow(1, 79, 80), "  ");
}

struct EndCase {
    std::string direction;
    int lineStyle, endStyle;
    int line, first, last;  // 0: no end piece
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.direction << " line " << c.lineStyle << " end " << c.endStyle;
}

class LineEndTest : public LineTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LineEndTest, LineAndEndCharacters) {
    const EndCase& c = GetParam();
    DrawLine({.Row = 4,
              .Column = 4,
              .Length = 4,
              .Direction = c.direction,
              .EndStyle = c.endStyle,
              .LineStyle = c.lineStyle,
              .Foreground = 7,
              .Background = 0});
    std::string drawn;
    for (int i = 0; i < 4; ++i) drawn += c.direction == "H" ? ScreenRow(4, 4 + i, 4 + i) : ScreenRow(4 + i, 4, 4);
    const std::string expected = C(c.first ? c.first : c.line) + Repeat(2, c.line) + C(c.last ? c.last : c.line);
    EXPECT_EQ(drawn, expected);
}

INSTANTIATE_TEST_SUITE_P(Ends, LineEndTest,
                         ::testing::Values(EndCase{"H", 1, 0, 196, 0, 0}, EndCase{"H", 2, 0, 205, 0, 0},
                                           EndCase{"H", 2, 1, 205, 198, 181}, EndCase{"H", 1, 2, 196, 199, 182},
                                           EndCase{"H", 2, 2, 205, 204, 185}, EndCase{"H", 1, 1, 196, 195, 180},
                                           EndCase{"H", 3, 1, 196, 195, 180}, EndCase{"H", 3, 2, 196, 195, 180},
                                           EndCase{"H", 2, 3, 196, 195, 180}, EndCase{"H", 9, 0, 196, 0, 0},
                                           EndCase{"V", 1, 0, 179, 0, 0}, EndCase{"V", 2, 0, 186, 0, 0},
                                           EndCase{"V", 2, 1, 186, 210, 208}, EndCase{"V", 1, 2, 179, 209, 207},
                                           EndCase{"V", 2, 2, 186, 203, 202}, EndCase{"V", 1, 1, 179, 194, 193},
                                           EndCase{"V", 0, 2, 179, 194, 193}),
                         CaseNames());

struct CrossCase {
    std::string direction;
    int lineStyle;
    int under, result;
};

void PrintTo(const CrossCase& c, std::ostream* out) {
    *out << c.direction << " line " << c.lineStyle << " over " << c.under;
}

class LineCrossingTest : public LineTest, public ::testing::WithParamInterface<CrossCase> {};

TEST_P(LineCrossingTest, ReadFromScreen) {
    const CrossCase& c = GetParam();
    Place(10, 10, c.under, 0x07);
    if (c.direction == "H") {
        DrawLine({.Row = 10,
                  .Column = 9,
                  .Length = 3,
                  .Direction = "H",
                  .LineStyle = c.lineStyle,
                  .Foreground = 7,
                  .Background = 0});
    } else {
        DrawLine({.Row = 9,
                  .Column = 10,
                  .Length = 3,
                  .Direction = "V",
                  .LineStyle = c.lineStyle,
                  .Foreground = 7,
                  .Background = 0});
    }
    EXPECT_EQ(ScreenRow(10, 10, 10), C(c.result));
}

INSTANTIATE_TEST_SUITE_P(Crossings, LineCrossingTest,
                         ::testing::Values(CrossCase{"H", 1, 186, 215}, CrossCase{"H", 1, 179, 197},
                                           CrossCase{"H", 2, 186, 206}, CrossCase{"H", 2, 179, 216},
                                           CrossCase{"V", 1, 205, 216}, CrossCase{"V", 1, 196, 197},
                                           CrossCase{"V", 2, 205, 206}, CrossCase{"V", 2, 196, 215},
                                           // Same direction or anything else: the plain line.
                                           CrossCase{"H", 1, 196, 196}, CrossCase{"H", 2, 'x', 205},
                                           CrossCase{"V", 1, 197, 179}),
                         CaseNames());

TEST_F(LineTest, LinesThroughABoxJoinFrameAndSplit) {
    DrawBox({.Top = 16, .Left = 1, .Bottom = 20, .Right = 30, .Style = 1, .BorderForeground = 9});
    DrawLine({.Row = 18,
              .Column = 1,
              .Length = 30,
              .Direction = "H",
              .EndStyle = 1,
              .LineStyle = 1,
              .Foreground = 9,
              .Background = 0});
    DrawLine({.Row = 16,
              .Column = 10,
              .Length = 5,
              .Direction = "V",
              .EndStyle = 1,
              .LineStyle = 1,
              .Foreground = 9,
              .Background = 0});
    std::string column;
    for (int r = 16; r <= 20; ++r) column += ScreenRow(r, 10, 10);
    EXPECT_EQ(column, C(194) + C(179) + C(197) + C(179) + C(193));
    EXPECT_EQ(ScreenRow(18, 1, 1), C(195));
    EXPECT_EQ(ScreenRow(18, 30, 30), C(180));
}

TEST_F(LineTest, CursorIsPutBackWhereItWas) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 7;
    Session().CursorColumn = 33;
    DrawLine({.Row = 3,
              .Column = 3,
              .Length = 10,
              .Direction = "V",
              .EndStyle = 1,
              .LineStyle = 1,
              .Foreground = 7,
              .Background = 0});
    EXPECT_EQ(Session().CursorRow, 7);
    EXPECT_EQ(Session().CursorColumn, 33);
    const std::string sent = fake.line.Take();
    EXPECT_EQ(sent.substr(sent.size() - (Pos(7, 33) + "\x1b[1;37;40m" + kResetSeq).size()),
              Pos(7, 33) + "\x1b[1;37;40m" + kResetSeq);
}

TEST_F(LineTest, InvalidDirectionIsReportedAndNothingIsDrawn) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 5;
    Session().CursorColumn = 9;
    const ScreenImage before = fake.console.Image();
    DrawLine({.Row = 2, .Column = 2, .Length = 10, .Direction = "X", .LineStyle = 1, .Foreground = 7, .Background = 0});
    const std::string message = "Invalid Direction! Must be H or V string variable.";
    const int column = (80 - static_cast<int>(message.size())) / 2;
    EXPECT_EQ(ScreenRow(6, column, column + static_cast<int>(message.size()) - 1), message);
    EXPECT_EQ(AttrAt(6, column), 0x8c);  // blinking light red
    EXPECT_EQ(ScreenRow(2, 2, 11), std::string(10, ' '));
    EXPECT_EQ(Session().CursorRow, 5);
    EXPECT_EQ(Session().CursorColumn, 9);
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find(Pos(6, column) + "\x1b[1;31;40m"), std::string::npos);
    // Only row 6 changed.
    const ScreenImage after = fake.console.Image();
    for (int i = 0; i < 2000; ++i) {
        if (i / 80 != 5) {
            EXPECT_EQ(after[i] & 0xff, before[i] & 0xff) << i;
        }
    }
}

}  // namespace
}  // namespace kestrel::testing
