// SPDX-License-Identifier: GPL-2.0-or-later
// The game's fixed content: the 18 holes, the thirteen clubs with their four
// outcomes each, and the putter strengths. Built in, never changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

constexpr int kHoleCount = 18;
constexpr int kClubCount = 13;
constexpr int kRollsPerClub = 4;
constexpr int kPutterStrengths = 9;

struct Hole {
    int16_t Yards;
    int Par;
};

struct ShotOutcome {
    const char* Comment;  // leading blanks belong to the text
    int16_t YardsCounted;
    bool OnTheGreen;
    int16_t FeetToFlag;  // only for an outcome that reaches the green
};

struct Club {
    const char* Code;         // what the player types, "5I"
    const char* ListLabel;    // "5I -"
    const char* DisplayName;  // "5 Iron"
    bool IsWedge;             // PW and SW: only from 100 yards or less
    std::array<ShotOutcome, kRollsPerClub> Outcomes;
};

// Hole 1..18.
const Hole& HoleAt(int number);
// The clubs in list order, 1W first, SW last.
const std::array<Club, kClubCount>& Clubs();
// The club whose code matches the answer once upper-cased; null for none.
const Club* FindClub(std::string_view answer);
// Roll 1..4.
const ShotOutcome& OutcomeFor(const Club& club, int roll);
// Feet for putter strength 1..9.
int16_t PuttStrength(int strength);

// Display texts: plain decimal without a leading blank.
std::string YardsText(int hole);
std::string ParText(int hole);
inline constexpr std::string_view kFrontNineParText = "35";
inline constexpr std::string_view kBackNineParText = "36";
inline constexpr std::string_view kCourseParText = "71";
inline constexpr std::string_view kPutterListLabel = "1-9 -";
inline constexpr std::string_view kPutterName = "Putter";

// Fills Game().HoleYards from the course.
void LoadHoleYards();

}  // namespace kestrel
