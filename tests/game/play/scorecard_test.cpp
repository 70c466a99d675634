// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/scorecard.h"

#include "game/game_helpers.h"

namespace kestrel::testing {
namespace {

TEST(CardNumberText, KeepsToItsCells) {
    const struct {
        long value;
        int width;
        const char* text;
    } cases[] = {{7, 2, " 7"},   {10, 2, "10"},  {15, 2, "15"},   {100, 2, "**"},
                 {72, 3, " 72"}, {99, 3, " 99"}, {126, 3, "126"}, {1000, 3, "***"}};
    for (const auto& c : cases) EXPECT_EQ(CardNumberText(c.value, c.width), c.text) << c.value;
}

class ScorecardTest : public GameTest {};

TEST_F(ScorecardTest, ATwoDigitHoleAndAThreeDigitTotalStayInsideTheFrame) {
    // The dividers of the card's bottom row and its right frame.
    for (int column : {29, 48, 52, 71, 75, 79}) {
        fake.console.SetCursor(19, column);
        fake.console.Write("|");
    }
    ShowHoleOnCard(11, 46);  // hole 9, beside the front-nine divider
    ShowHoleOnCard(15, 69);  // hole 18, beside the back-nine divider
    ShowTotalOnCard(104, 49);
    ShowTotalOnCard(126, 76);
    EXPECT_EQ(ScreenRow(19, 46, 52), "11|104|");
    EXPECT_EQ(ScreenRow(19, 69, 79), "15|   |126|");
    EXPECT_EQ(AttrAt(19, 46), 0x0e);  // a two-digit hole stands out in yellow
    EXPECT_EQ(AttrAt(19, 76), 0x0f);
}

// The name cell ends before the divider at column 29, whatever the drop
// file's name field held; a name that fits is shown whole.
TEST_F(ScorecardTest, ANameKeepsToItsCellBeforeTheDivider) {
    const struct {
        std::string name;
        std::string shown;  // columns 5 to 29
    } cases[] = {
        {"Ann Walker", "Ann Walker              |"},
        {"Christopher Wellingtonnn", "Christopher Wellingtonnn|"},   // 24: fills the cell
        {"Maximilian Fitzgerald-Orr", "Maximilian Fitzgerald-Or|"},  // 25, as PCBoard allows
        {std::string(1 << 20, 'N'), "NNNNNNNNNNNNNNNNNNNNNNNN|"},
        {"Eve\x9b"
         "2J\x1b[H",
         "Eve?2J?[H               |"},
    };
    for (const auto& c : cases) {
        fake.console.SetCursor(19, 5);
        fake.console.Write(std::string(24, ' ') + "|");
        UseRemoteAnsiCaller();
        ShowNameOnCard(c.name);
        EXPECT_EQ(ScreenRow(19, 5, 29), c.shown) << c.name.substr(0, 30);
        EXPECT_LT(fake.line.Take().size(), 100u) << "only the cell's part of the name is sent";
    }
}

}  // namespace
}  // namespace kestrel::testing
