// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/shots.h"

#include <array>

#include "screen/output/display.h"
#include "game/game_helpers.h"
#include "platform/screen/screen_model.h"

namespace kestrel::testing {
namespace {

class ShotsTest : public GameTest {
protected:
    void OnTheTee(int hole) {
        LoadHoleYards();
        Game().HoleNumber = hole;
        Game().YardsToGreen = Game().HoleYards[hole];
    }
};

TEST_F(ShotsTest, DriverPastTheShortThirdPlaysBackFromBeyondTheGreen) {
    UseRemoteAnsiCaller();
    OnTheTee(3);
    ForceRolls({1});
    PlayClub(*FindClub("1W"));
    EXPECT_EQ(Game().HoleStrokes, 1);
    EXPECT_EQ(Game().YardsToGreen, 128);
    EXPECT_EQ(ScreenRow(13, 21, 55), "To much club - your over the green!");
    EXPECT_EQ(AttrAt(13, 21), 0x0f);
    EXPECT_EQ(ScreenRow(8, 48, 71), " 128 Yards to the green!");
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find(Pos(13, 21) + "\x1b[0;30;40m" + std::string(57, ' ') + kResetSeq), std::string::npos);
    EXPECT_NE(sent.find(Pos(13, 21) + "\x1b[1;37;40mTo much club - your over the green!" + kResetSeq),
              std::string::npos);
    EXPECT_NE(sent.find(Pos(8, 48) + "\x1b[1;35;40m 128" + kResetSeq), std::string::npos);
    EXPECT_NE(sent.find(Pos(8, 53) + "\x1b[1;34;40mYards to the green!" + kResetSeq), std::string::npos);
}

TEST_F(ShotsTest, OrdinaryShotShowsItsCommentAndWhatIsLeft) {
    UseRemoteAnsiCaller();
    OnTheTee(1);
    ForceRolls({2});
    PlayClub(*FindClub("3w"));
    EXPECT_EQ(rollSides, std::vector<int>{4});
    EXPECT_EQ(Game().YardsToGreen, 394 - 210);
    EXPECT_EQ(Game().ShotComment, "");
    EXPECT_EQ(Game().OnGreen, "");
    EXPECT_EQ(ScreenRow(13, 21, 52), "210 yards - just over the water!");
    EXPECT_EQ(AttrAt(13, 21), 0x0b);
    EXPECT_EQ(ScreenRow(8, 48, 71), " 184 Yards to the green!");
    EXPECT_NE(fake.line.Take().find(Pos(13, 21) + "\x1b[1;36;40m210 yards - just over the water!" + kResetSeq),
              std::string::npos);
}

TEST_F(ShotsTest, ExactlyHoledOutDistanceCountsAsOverAndLeavesOneYard) {
    Game().YardsToGreen = 250;
    ForceRolls({1});
    PlayClub(*FindClub("1W"));
    EXPECT_EQ(Game().YardsToGreen, 1);
    EXPECT_EQ(ScreenRow(13, 21, 55), "To much club - your over the green!");
    EXPECT_EQ(ScreenRow(8, 48, 71), " 1   Yards to the green!");
}

TEST_F(ShotsTest, LongShotAfterAShortOneShowsTheNewDistanceCleanly) {
    Game().YardsToGreen = 1000;
    ForceRolls({4, 1});
    PlayClub(*FindClub("1W"));  // 50 yards, leaves 950
    PlayClub(*FindClub("1W"));  // 250 more, leaves 700
    EXPECT_EQ(ScreenRow(13, 21, 76), "250 yards down the left side - Nice Shot!" + std::string(15, ' '));
    EXPECT_EQ(ScreenRow(8, 44, 76), "     700 Yards to the green!     ");
    EXPECT_EQ(Game().HoleStrokes, 2);
}

struct WedgeCase {
    const char* code;
    int yards;
    bool played;
};

TEST_F(ShotsTest, WedgesPlayOnlyFromAHundredYardsOrLess) {
    const WedgeCase cases[] = {{"PW", 101, false}, {"SW", 101, false}, {"PW", 100, true},
                               {"SW", 100, true},  {"PW", 394, false}, {"SW", 5, true}};
    UseRemoteAnsiCaller();
    ForceRolls(std::vector<int>(6, 3));
    for (const WedgeCase& c : cases) {
        Game().HoleStrokes = 0;
        Game().OnGreen.clear();
        Game().YardsToGreen = static_cast<int16_t>(c.yards);
        fake.line.Take();
        const size_t rollsBefore = rollSides.size();
        const ScreenImage before = fake.console.Image();
        PlayClub(*FindClub(c.code));
        const std::string sent = fake.line.Take();
        SCOPED_TRACE(std::string(c.code) + " from " + std::to_string(c.yards));
        if (c.played) {
            EXPECT_EQ(rollSides.size(), rollsBefore + 1);
            EXPECT_EQ(Game().HoleStrokes, 1);
        } else {
            EXPECT_EQ(rollSides.size(), rollsBefore);
            EXPECT_EQ(Game().HoleStrokes, 0);
            EXPECT_EQ(Game().YardsToGreen, c.yards);
            EXPECT_EQ(Game().OnGreen, "");
            EXPECT_EQ(sent, "");
            EXPECT_TRUE(fake.console.Image() == before);
        }
    }
}

TEST_F(ShotsTest, ReachingTheGreenShowsNoCommentAndNoDistance) {
    Game().YardsToGreen = 140;
    DisplayText("Status Box!", {.Foreground = 13, .Background = 0, .Row = 8, .Column = 54});
    ForceRolls({2});
    PlayClub(*FindClub("8I"));
    EXPECT_EQ(Game().OnGreen, "Y");
    EXPECT_EQ(Game().FeetToFlag, 9);
    EXPECT_EQ(Game().HoleStrokes, 1);
    EXPECT_EQ(ScreenRow(13, 21, 76), std::string(56, ' '));
    EXPECT_EQ(ScreenRow(8, 44, 76), std::string(33, ' '));
}

TEST_F(ShotsTest, GreenShotFromCloseInBlanksTheMessageLineButSaysNothing) {
    Game().YardsToGreen = 30;
    DisplayText("old message", {.Foreground = 11, .Background = 0, .Row = 13, .Column = 21});
    ForceRolls({1});
    PlayClub(*FindClub("PW"));  // counts 50 yards: past the green, yet on it
    EXPECT_EQ(Game().OnGreen, "Y");
    EXPECT_EQ(Game().FeetToFlag, 23);
    EXPECT_EQ(ScreenRow(13, 21, 77), std::string(57, ' '));
}

TEST_F(ShotsTest, StrokesHaveNoUpperLimit) {
    Game().YardsToGreen = 30000;
    std::vector<int> rolls(300, 4);
    ForceRolls(rolls);
    for (int i = 0; i < 300; ++i) PlayClub(*FindClub("3W"));
    EXPECT_EQ(Game().HoleStrokes, 300);
    EXPECT_EQ(Game().YardsToGreen, 30000 - 300 * 30);
}

TEST_F(ShotsTest, RollsAreSpreadOverEveryValue) {
    for (int sides : {3, 4}) {
        std::array<int, 5> counts{};
        const int draws = 2000;
        for (int i = 0; i < draws; ++i) {
            const int roll = DrawRoll(sides);
            ASSERT_GE(roll, 1);
            ASSERT_LE(roll, sides);
            ++counts[static_cast<size_t>(roll)];
            fake.clock.Advance(55);  // one clock tick
        }
        for (int value = 1; value <= sides; ++value) {
            EXPECT_GT(counts[static_cast<size_t>(value)], draws / sides * 8 / 10) << sides << " sides, " << value;
            EXPECT_LT(counts[static_cast<size_t>(value)], draws / sides * 12 / 10) << sides << " sides, " << value;
        }
    }
}

TEST_F(ShotsTest, RollShotUsesFourSides) {
    ForceRolls({3});
    RollShot();
    EXPECT_EQ(Game().Roll, 3);
    EXPECT_EQ(rollSides, std::vector<int>{4});
}

}  // namespace
}  // namespace kestrel::testing
