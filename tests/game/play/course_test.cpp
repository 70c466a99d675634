// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/course.h"

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "game/state/game_state.h"

namespace kestrel {
namespace {

int ParSum(int from, int to) {
    int sum = 0;
    for (int hole = from; hole <= to; ++hole) sum += HoleAt(hole).Par;
    return sum;
}

TEST(Course, ParTotalsMatchTheirTexts) {
    EXPECT_EQ(std::to_string(ParSum(1, 9)), kFrontNineParText);
    EXPECT_EQ(std::to_string(ParSum(10, 18)), kBackNineParText);
    EXPECT_EQ(std::to_string(ParSum(1, 18)), kCourseParText);
}

TEST(Course, HolesAreLongerThanWedgeRangeAndShowPlainTexts) {
    int totalYards = 0;
    for (int hole = 1; hole <= kHoleCount; ++hole) {
        EXPECT_GT(HoleAt(hole).Yards, 100) << "hole " << hole;
        totalYards += HoleAt(hole).Yards;
    }
    EXPECT_EQ(totalYards, 5998);
    EXPECT_EQ(YardsText(2), "416");
    EXPECT_EQ(ParText(2), "4");
    EXPECT_EQ(YardsText(18), "304");
    EXPECT_EQ(ParText(13), "5");
}

TEST(Course, LoadFillsTheYardsTable) {
    ResetGame();
    LoadHoleYards();
    EXPECT_EQ(Game().HoleYards[1], 394);
    EXPECT_EQ(Game().HoleYards[3], 122);
    EXPECT_EQ(Game().HoleYards[18], 304);
    ResetGame();
}

TEST(Clubs, CodesSelectInListOrderWhateverTheCase) {
    const char* codes[] = {"1W", "3W", "5W", "2I", "3I", "4I", "5I", "6I", "7I", "8I", "9I", "PW", "SW"};
    for (size_t i = 0; i < kClubCount; ++i) {
        EXPECT_EQ(FindClub(codes[i]), &Clubs()[i]) << codes[i];
        std::string lower = codes[i];
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(FindClub(lower), &Clubs()[i]) << lower;
        EXPECT_EQ(std::string(Clubs()[i].ListLabel), std::string(codes[i]) + " -");
    }
    for (const char* nothing : {"1", "Q", "", "-1", "1-9", "5I ", "P"})
        EXPECT_EQ(FindClub(nothing), nullptr) << nothing;
    EXPECT_STREQ(FindClub("1w")->DisplayName, "Driver");
    EXPECT_STREQ(FindClub("pw")->DisplayName, "Pitching Wedge");
}

TEST(Clubs, OnlyTheShortClubsReachTheGreen) {
    const std::set<std::string> reachers = {"4I", "5I", "6I", "7I", "8I", "9I", "PW", "SW"};
    for (const Club& club : Clubs()) {
        bool reaches = false;
        for (int roll = 1; roll <= kRollsPerClub; ++roll) {
            const ShotOutcome& outcome = OutcomeFor(club, roll);
            reaches = reaches || outcome.OnTheGreen;
            EXPECT_EQ(outcome.FeetToFlag > 0, outcome.OnTheGreen) << club.Code << " roll " << roll;
        }
        EXPECT_EQ(reaches, reachers.count(club.Code) == 1) << club.Code;
        EXPECT_EQ(club.IsWedge, std::string(club.Code) == "PW" || std::string(club.Code) == "SW");
    }
    for (int roll = 1; roll <= 4; ++roll) EXPECT_TRUE(OutcomeFor(*FindClub("PW"), roll).OnTheGreen);
    for (int roll = 1; roll <= 3; ++roll) EXPECT_TRUE(OutcomeFor(*FindClub("SW"), roll).OnTheGreen);
    EXPECT_FALSE(OutcomeFor(*FindClub("SW"), 4).OnTheGreen);
}

TEST(Clubs, RollsOutsideOneToFourHaveNoOutcome) {
    const Club& driver = *FindClub("1W");
    EXPECT_THROW(OutcomeFor(driver, 0), std::out_of_range);
    EXPECT_THROW(OutcomeFor(driver, 5), std::out_of_range);
}

// Off the green the counted yards follow the comment's number except in
// exactly five rows, each one yard more.
TEST(Clubs, CountedYardsDifferFromTheCommentOnlyWhereTheGameSaysSo) {
    const std::set<std::string> differing = {"7I 3", "7I 4", "8I 3", "8I 4", "9I 4"};
    std::set<std::string> found;
    for (const Club& club : Clubs()) {
        for (int roll = 1; roll <= kRollsPerClub; ++roll) {
            const ShotOutcome& outcome = OutcomeFor(club, roll);
            if (outcome.OnTheGreen) continue;
            const int commentYards = std::atoi(outcome.Comment);
            if (commentYards != outcome.YardsCounted) {
                found.insert(std::string(club.Code) + " " + std::to_string(roll));
                EXPECT_EQ(outcome.YardsCounted, commentYards + 1) << club.Code << " roll " << roll;
            }
        }
    }
    EXPECT_EQ(found, differing);
}

struct OutcomeCase {
    const char* code;
    int roll;
    const char* comment;
    int yards;
    int feet;
};

TEST(Clubs, OutcomesCarryTheirExactTexts) {
    const OutcomeCase cases[] = {
        {"1W", 4, " 50 yards in front of the tee - Must have looked up!", 50, 0},
        {"3I", 1, "190 yards down wind - almost to much club!", 190, 0},
        {"4I", 1, "180 yards on the middle of the green!", 181, 13},
        {"5I", 1, "170 yards - just made the front of the green!", 171, 23},
        {"5I", 4, " 50 yards - would you beleive that!", 50, 0},
        {"7I", 1, "150 yards on the front of the green!", 151, 30},
        {"8I", 2, "130 yards - safely on the carpet!", 131, 9},
        {"9I", 3, "110 yards on the left side of the carpet!", 111, 8},
        {"PW", 4, " 25 yards - Bounced it off a bunker dead in the middle!", 15, 5},
        {"SW", 2, " 50 yards on the front of the carpet!", 60, 11},
        {"SW", 4, " 20 yards - sculled that son of a gun!", 20, 0},
    };
    for (const OutcomeCase& c : cases) {
        const ShotOutcome& outcome = OutcomeFor(*FindClub(c.code), c.roll);
        EXPECT_STREQ(outcome.Comment, c.comment);
        EXPECT_EQ(outcome.YardsCounted, c.yards) << c.code << " " << c.roll;
        EXPECT_EQ(outcome.FeetToFlag, c.feet) << c.code << " " << c.roll;
    }
}

TEST(Putter, StrengthsInFeet) {
    const int feet[] = {2, 4, 6, 8, 10, 15, 20, 25, 30};
    for (int strength = 1; strength <= kPutterStrengths; ++strength)
        EXPECT_EQ(PuttStrength(strength), feet[strength - 1]);
}

}  // namespace
}  // namespace kestrel
