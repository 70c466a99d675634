// SPDX-License-Identifier: GPL-2.0-or-later
// The big letters of the error screens, cell by cell on the local screen.
#include <string>

#include "core/local_drawing.h"
#include "session/ending/session_end.h"
#include "platform/screen/font8x8.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class BigTextTest : public DoorTest {
protected:
    // Fills rows 1 to 25 with '.' in light grey on black, so that the test
    // sees which cells the big letters wrote and which they left alone.
    void FillScreen() {
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                fake.console.SetCursor(row, col);
                fake.console.Model().SetAttribute(0x07);
                fake.console.Model().PutChar('.');
            }
        }
    }
};

// "ERROR!" in the PC's 8 x 8 font, one string per glyph row, '#' for a set
// bit: E, R, R, O, R and ! side by side.
constexpr const char* kErrorPicture[8] = {
    "#######.######..######...#####..######.....##...", ".##...#..##..##..##..##.##...##..##..##...####..",
    ".##.#....##..##..##..##.##...##..##..##...####..", ".####....#####...#####..##...##..#####.....##...",
    ".##.#....##.##...##.##..##...##..##.##.....##...", ".##...#..##..##..##..##.##...##..##..##.........",
    "#######.###..##.###..##..#####..###..##....##...", "................................................",
};

TEST_F(BigTextTest, ErrorBannerCoversRowsEightToFifteenCellByCell) {
    FillScreen();
    DrawBigText("ERROR!", "#", 8, 20, 207);
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
        const int row = 8 + glyphRow;
        EXPECT_EQ(ScreenRow(row, 20, 67), kErrorPicture[glyphRow]) << "row " << row;
        for (int i = 0; i < 48; ++i) {
            const int col = 20 + i;
            const bool set = kErrorPicture[glyphRow][i] == '#';
            // Set bits take the attribute; the cells between keep their own.
            EXPECT_EQ(AttrAt(row, col), set ? 207 : 0x07) << "row " << row << " column " << col;
        }
    }
    // Nothing outside the banner changed.
    const std::string untouched(80, '.');
    for (int row : {1, 7, 16, 25}) EXPECT_EQ(ScreenRow(row), untouched) << "row " << row;
    for (int row = 8; row <= 15; ++row) {
        EXPECT_EQ(ScreenRow(row, 1, 19), std::string(19, '.')) << "row " << row;
        EXPECT_EQ(ScreenRow(row, 68, 80), std::string(13, '.')) << "row " << row;
    }
}

TEST_F(BigTextTest, EmptyPixelCharacterDrawsFullBlocks) {
    DrawBigText("I", "", 1, 1, 0x1e);
    // The top row of an 8 x 8 "I": ..####..
    EXPECT_EQ(fake.console.ReadCell(1, 2).ch, ' ');
    for (int col = 3; col <= 6; ++col) {
        EXPECT_EQ(fake.console.ReadCell(1, col).ch, 219) << "column " << col;
        EXPECT_EQ(AttrAt(1, col), 0x1e);
    }
    EXPECT_EQ(fake.console.ReadCell(1, 7).ch, ' ');
}

TEST_F(BigTextTest, OnlyTheFirstPixelCharacterIsUsed) {
    DrawBigText("!", "*+", 3, 10, 0x0c);
    EXPECT_EQ(ScreenRow(3, 10, 17), "   **   ");
    EXPECT_EQ(ScreenRow(4, 10, 17), "  ****  ");
}

TEST_F(BigTextTest, TextPastTheRightEdgeIsCutNotWrapped) {
    FillScreen();
    DrawBigText("EE", "#", 8, 70, 207);  // the second E would reach column 85
    EXPECT_EQ(ScreenRow(8, 70, 80), "#######.###");
    EXPECT_EQ(ScreenRow(9, 1, 10), std::string(10, '.'));
}

TEST_F(BigTextTest, CharactersAboveTheFirst128DrawNothing) {
    FillScreen();
    DrawBigText("\xdb\x80", "#", 8, 20, 207);
    for (int row = 8; row <= 15; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, '.')) << "row " << row;
}

// The font table itself: the blank and the control characters are where the
// PC set has them, and every printable character has a picture.
TEST(Font8x8Test, PcGlyphsOfTheFirst128Characters) {
    const auto blank = [](uint8_t ch) {
        const uint8_t* glyph = Glyph8x8(ch);
        for (int row = 0; row < 8; ++row) {
            if (glyph[row] != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(' '));
    for (int ch = 33; ch <= 126; ++ch) EXPECT_FALSE(blank(static_cast<uint8_t>(ch))) << "character " << ch;
    // The smiling face, the heart and the house of the PC set.
    const uint8_t smile[8] = {0x7e, 0x81, 0xa5, 0x81, 0xbd, 0x99, 0x81, 0x7e};
    const uint8_t heart[8] = {0x6c, 0xfe, 0xfe, 0xfe, 0x7c, 0x38, 0x10, 0x00};
    const uint8_t house[8] = {0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0x00};
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(Glyph8x8(1)[row], smile[row]) << "row " << row;
        EXPECT_EQ(Glyph8x8(3)[row], heart[row]) << "row " << row;
        EXPECT_EQ(Glyph8x8(127)[row], house[row]) << "row " << row;
    }
    for (int ch = 128; ch <= 255; ++ch) EXPECT_TRUE(blank(static_cast<uint8_t>(ch))) << "character " << ch;
}

}  // namespace
}  // namespace kestrel::testing
