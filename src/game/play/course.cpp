// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/course.h"

#include "core/text.h"
#include "game/state/game_state.h"

namespace kestrel {

namespace {

// clang-format off
constexpr std::array<Hole, kHoleCount> kCourse = {{
    {394, 4}, {416, 4}, {122, 3}, {386, 4}, {484, 5}, {370, 4}, {309, 4}, {263, 4}, {184, 3},
    {331, 4}, {358, 4}, {176, 3}, {502, 5}, {360, 4}, {400, 4}, {147, 3}, {492, 5}, {304, 4},
}};
// clang-format on

constexpr ShotOutcome Off(const char* comment, int16_t yards) { return {comment, yards, false, 0}; }
constexpr ShotOutcome On(const char* comment, int16_t yards, int16_t feet) { return {comment, yards, true, feet}; }

// The counted yards are not always the number the comment starts with; the
// table is the game's, comments and all.
// clang-format off
const std::array<Club, kClubCount> kClubs = {{
    {"1W", "1W -", "Driver", false,
     {Off("250 yards down the left side - Nice Shot!", 250), Off("230 yards right down the middle!", 230),
      Off("195 yards in the right rough!", 195), Off(" 50 yards in front of the tee - Must have looked up!", 50)}},
    {"3W", "3W -", "3 Wood", false,
     {Off("220 yards over the trees!", 220), Off("210 yards - just over the water!", 210),
      Off("180 yards down the right side!", 180), Off(" 30 yards - Boy did you top that one!", 30)}},
    {"5W", "5W -", "5 Wood", false,
     {Off("210 yards - high and long!", 210), Off("200 yards down the middle!", 200),
      Off("190 yards - just cleared the trap!", 190), Off(" 35 yards - Oh no, not again!", 35)}},
    {"2I", "2I -", "2 Iron", false,
     {Off("200 yards in to the wind - Great shot!", 200), Off("190 yards with a nice little draw!", 190),
      Off("180 yards to the edge of the rough!", 180), Off(" 40 yards - Never could hit a two iron!", 40)}},
    {"3I", "3I -", "3 Iron", false,
     {Off("190 yards down wind - almost to much club!", 190), Off("180 yards through the trees!", 180),
      Off("170 yards in the left rough!", 170), Off(" 45 yards - this club is done for the day!", 45)}},
    {"4I", "4I -", "4 Iron", false,
     {On("180 yards on the middle of the green!", 181, 13), Off("170 yards - just cleared the creek!", 170),
      Off("160 yards - 10 yards over the trap!", 160), Off(" 35 yards - Oh no, I peeked again!", 35)}},
    {"5I", "5I -", "5 Iron", false,
     {On("170 yards - just made the front of the green!", 171, 23),
      Off("160 yards - Yes, my 5 iron is my favorite iron!", 160),
      Off("150 yards - straight at the pin, but short!", 150), Off(" 50 yards - would you beleive that!", 50)}},
    {"6I", "6I -", "6 Iron", false,
     {On("160 yards to the back of the green!", 162, 17), Off("155 yards - what a shot into the wind!", 155),
      Off("145 yards - shanked it just a little bit!", 145), Off(" 35 yards pushed right into the woods!", 35)}},
    {"7I", "7I -", "7 Iron", false,
     {On("150 yards on the front of the green!", 151, 30), On("145 yards to the right edge of the green!", 146, 12),
      Off("135 yards - just a tad short!", 136), Off(" 30 yards - sculled the pill that time!", 31)}},
    {"8I", "8I -", "8 Iron", false,
     {On("140 yards - ooh, right in the middle of the green!", 141, 15),
      On("130 yards - safely on the carpet!", 131, 9), Off("120 yards - just short!", 121),
      Off(" 40 yards - Ouch, what a shot!", 41)}},
    {"9I", "9I -", "9 Iron", false,
     {On("130 yards - Safely on the green!", 132, 15), On("120 yards to the back of the green!", 121, 11),
      On("110 yards on the left side of the carpet!", 111, 8), Off(" 30 yards dead in the trap in the front!", 31)}},
    {"PW", "PW -", "Pitching Wedge", true,
     {On("100 yards to the middle of the green!", 50, 23), On(" 90 yards - Safely on!", 40, 13),
      On(" 80 yards - A little high, but on the surface!", 30, 9),
      On(" 25 yards - Bounced it off a bunker dead in the middle!", 15, 5)}},
    {"SW", "SW -", "Sand Wedge", true,
     {On(" 70 yards dead on the green!", 70, 12), On(" 50 yards on the front of the carpet!", 60, 11),
      On(" 30 yards to the front edge of the green!", 50, 6), Off(" 20 yards - sculled that son of a gun!", 20)}},
}};
// clang-format on

constexpr std::array<int16_t, kPutterStrengths> kPuttStrength = {2, 4, 6, 8, 10, 15, 20, 25, 30};

}  // namespace

const Hole& HoleAt(int number) { return kCourse.at(static_cast<size_t>(number - 1)); }

const std::array<Club, kClubCount>& Clubs() { return kClubs; }

const Club* FindClub(std::string_view answer) {
    const std::string code = ToUpper(answer);
    for (const Club& club : kClubs) {
        if (code == club.Code) return &club;
    }
    return nullptr;
}

const ShotOutcome& OutcomeFor(const Club& club, int roll) { return club.Outcomes.at(static_cast<size_t>(roll - 1)); }

int16_t PuttStrength(int strength) { return kPuttStrength.at(static_cast<size_t>(strength - 1)); }

std::string YardsText(int hole) { return std::to_string(HoleAt(hole).Yards); }

std::string ParText(int hole) { return std::to_string(HoleAt(hole).Par); }

void LoadHoleYards() {
    GameState& g = Game();
    for (int hole = 1; hole <= kHoleCount; ++hole) g.HoleYards[hole] = HoleAt(hole).Yards;
}

}  // namespace kestrel
