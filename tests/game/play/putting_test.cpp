// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/putting.h"

#include "screen/output/display.h"
#include "game/game_helpers.h"

namespace kestrel::testing {
namespace {

using Kind = PuttResult::Kind;

struct PuttCase {
    int strength;
    int roll;
    int feet;
    Kind kind;
    int feetAfter;  // for a rolled putt
};

TEST(PuttRule, EveryStrengthAndRoll) {
    const PuttCase cases[] = {
        // The softest three hole out on roll 1 and roll 2 under their distance.
        {1, 1, 1, Kind::Holed, 0},
        {1, 1, 2, Kind::Rolled, 0},
        {1, 2, 1, Kind::Holed, 0},
        {1, 2, 5, Kind::Rolled, 3},
        {1, 3, 1, Kind::Rolled, -1},
        {2, 1, 3, Kind::Holed, 0},
        {2, 3, 3, Kind::Rolled, -1},
        {2, 2, 4, Kind::Rolled, 0},
        {3, 1, 5, Kind::Holed, 0},
        {3, 2, 6, Kind::Rolled, 0},
        {3, 3, 9, Kind::Rolled, 3},
        // Strength 4 takes 10 off on roll 1, its 8 feet on rolls 2 and 3.
        {4, 1, 13, Kind::Rolled, 3},
        {4, 1, 9, Kind::Holed, 0},
        {4, 2, 13, Kind::Rolled, 6},
        {4, 3, 5, Kind::Rolled, 0},
        {4, 2, 1, Kind::Rolled, -6},
        // The strong five: too strong close in, else the table.
        {5, 1, 11, Kind::TooStrong, 0},
        {5, 2, 12, Kind::Rolled, 2},
        {5, 3, 12, Kind::Rolled, 4},
        {5, 1, 14, Kind::Holed, 0},
        {5, 1, 15, Kind::Rolled, 5},
        {6, 1, 9, Kind::TooStrong, 0},
        {6, 1, 10, Kind::Holed, 0},
        {6, 1, 18, Kind::Rolled, 3},
        {6, 2, 20, Kind::Rolled, 7},
        {6, 3, 20, Kind::Rolled, 9},
        {7, 3, 14, Kind::TooStrong, 0},
        {7, 1, 15, Kind::Holed, 0},
        {7, 2, 30, Kind::Rolled, 12},
        {8, 2, 19, Kind::TooStrong, 0},
        {8, 1, 24, Kind::Holed, 0},
        {8, 3, 40, Kind::Rolled, 19},
        {9, 3, 24, Kind::TooStrong, 0},
        {9, 1, 29, Kind::Holed, 0},
        {9, 1, 30, Kind::Rolled, 0},
        {9, 2, 25, Kind::Rolled, -3},
        {9, 3, 60, Kind::Rolled, 34},
    };
    for (const PuttCase& c : cases) {
        SCOPED_TRACE("strength " + std::to_string(c.strength) + " roll " + std::to_string(c.roll) + " from " +
                     std::to_string(c.feet));
        const PuttResult result = ResolvePutt(c.strength, c.roll, static_cast<int16_t>(c.feet));
        EXPECT_EQ(result.kind, c.kind);
        if (c.kind == Kind::Rolled) {
            EXPECT_EQ(result.feet, c.feetAfter);
        }
    }
}

TEST(PuttRule, TooStrongIsHalfAsFarAgainWithHalvesToEven) {
    const std::pair<int, int> cases[] = {{11, 16}, {9, 14}, {1, 2},   {3, 4},   {5, 8}, {7, 10},
                                         {13, 20}, {2, 3},  {10, 15}, {24, 36}, {0, 0}};
    for (const auto& [feet, after] : cases) EXPECT_EQ(TooStrongFeet(static_cast<int16_t>(feet)), after) << feet;
}

class PuttingTest : public GameTest {
protected:
    void OnGreenAt(int feet) {
        Game().OnGreen = "Y";
        Game().FeetToFlag = static_cast<int16_t>(feet);
    }
};

TEST_F(PuttingTest, ShortPuttAfterAStrength4ShowsTheNewDistance) {
    OnGreenAt(13);
    ForceRolls({1, 1});
    fake.keyboard.TypeText("42");
    ArriveOnGreen();
    EXPECT_EQ(Game().HoleStrokes, 2);
    EXPECT_EQ(Game().OnGreen, "");
    EXPECT_EQ(rollSides, (std::vector<int>{3, 3}));
    EXPECT_EQ(ScreenRow(8, 48, 68), " 3  Feet to the flag!");  // 13 feet less 10
    EXPECT_EQ(ScreenRow(13, 21, 60), "Your on the putting surface - good luck!");
    EXPECT_EQ(ScreenRow(22, 22, 57), "Putter Selection - 1 2 3 4 5 6 7 8 9");
}

// After every putt that leaves the ball short or long, the status box shows
// the distance that is left, the old number blanked first.
struct GreenCase {
    const char* what;
    int feet;
    std::string keys;
    std::vector<int> rolls;
    std::string lastShown;  // row 8 from column 48 when the ball drops
};

void PrintTo(const GreenCase& c, std::ostream* out) { *out << c.what; }

class StatusDistanceTest : public PuttingTest, public ::testing::WithParamInterface<GreenCase> {};

TEST_P(StatusDistanceTest, Shown) {
    const GreenCase& c = GetParam();
    OnGreenAt(c.feet);
    ForceRolls(c.rolls);
    fake.keyboard.TypeText(c.keys);
    ArriveOnGreen();
    EXPECT_EQ(RollsLeft(), 0u);
    EXPECT_EQ(ScreenRow(8, 48, 68), c.lastShown);
}

INSTANTIATE_TEST_SUITE_P(
    Putts, StatusDistanceTest,
    ::testing::Values(GreenCase{"two_putts_left_three_then_one", 13, "411", {1, 3, 1}, " 1  Feet to the flag!"},
                      GreenCase{"a_long_first_putt_leaves_28", 30, "19", {3, 1}, " 28 Feet to the flag!"},
                      GreenCase{"too_strong_from_three_to_four", 3, "92", {1, 1}, " 4  Feet to the flag!"},
                      GreenCase{"a_putt_from_two_digits_to_one", 12, "52", {2, 1}, " 2  Feet to the flag!"}),
    [](const ::testing::TestParamInfo<GreenCase>& c) { return std::string(c.param.what); });

TEST_F(PuttingTest, AnswersThatSelectNoStrengthCostNothingAndDrawAgain) {
    OnGreenAt(3);
    ForceRolls({3, 3, 3, 1});
    fake.keyboard.TypeText("x0\r2");
    ArriveOnGreen();
    EXPECT_EQ(Game().HoleStrokes, 1);
    EXPECT_EQ(rollSides.size(), 4u);
}

TEST_F(PuttingTest, TimedOutPromptCountsNoStroke) {
    OnGreenAt(1);
    ForceRolls({2, 1});
    fake.keyboard.TypeText("1", 70'000);  // after the 60-second limit; holes out on roll 1
    ArriveOnGreen();
    EXPECT_EQ(Game().HoleStrokes, 1);
    EXPECT_EQ(rollSides.size(), 2u);
}

TEST_F(PuttingTest, TooStrongSendsTheBallFurtherAndCountsTheNextPutt) {
    UseRemoteAnsiCaller();
    OnGreenAt(11);
    ForceRolls({2, 1});
    fake.keyboard.TypeText("57");
    ArriveOnGreen();
    EXPECT_EQ(Game().HoleStrokes, 2);
    EXPECT_EQ(Game().FeetToFlag, 16);
    EXPECT_EQ(ScreenRow(8, 48, 68), " 16 Feet to the flag!");
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find(Pos(13, 21) + "\x1b[1;37;40m\x1b[5;37;40mTo strong with the putter!" + kResetSeq),
              std::string::npos);
    EXPECT_NE(sent.find(Pos(8, 48) + "\x1b[1;35;40m 16" + kResetSeq), std::string::npos);
    EXPECT_NE(sent.find(Pos(8, 52) + "\x1b[1;34;40mFeet to the flag!" + kResetSeq), std::string::npos);
}

TEST_F(PuttingTest, TooStrongTakesItsTwoSecondPause) {
    OnGreenAt(9);  // strength 6 is too strong under 10
    ForceRolls({1, 1});
    fake.keyboard.TypeText("66");
    const int64_t start = fake.clock.MonotonicMs();
    ArriveOnGreen();
    EXPECT_EQ(Game().FeetToFlag, 14);
    EXPECT_EQ(Game().HoleStrokes, 2);  // 14 < 18 drops on roll 1
    // One second on arrival, two for the too-strong message: 18 and 36 ticks.
    EXPECT_NEAR(static_cast<double>(fake.clock.MonotonicMs() - start), 989 + 1978, 60);
}

TEST_F(PuttingTest, WrongKeysOnTheGreenDoNotScrollTheScreen) {
    DisplayText("KESTREL GOLF", {.Foreground = 13, .Background = 0, .Row = 3, .Column = 55});
    OnGreenAt(3);
    ForceRolls({1, 1, 1, 1, 1});
    fake.keyboard.TypeText("abcd2");
    ArriveOnGreen();
    EXPECT_EQ(ScreenRow(3, 55, 66), "KESTREL GOLF");
    EXPECT_EQ(Game().HoleStrokes, 1);
}

TEST_F(PuttingTest, PuttStartWithTheBallInDoesNothing) {
    Game().FeetToFlag = 0;
    PlayGreen();
    EXPECT_EQ(Game().HoleStrokes, 0);
    EXPECT_TRUE(rollSides.empty());
}

}  // namespace
}  // namespace kestrel::testing
