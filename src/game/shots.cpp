/*
 * Resolves a shot against the shared GameState. PlayClub rolls, counts the stroke and stores the
 * club's outcome there; ShowDistance then turns the stored comment and yards into screen text and
 * a new distance, so the outcome must be in place before it runs. Rolls come from the clock unless
 * a test has set a source.
 */
#include "game/shots.h"

#include <cstdint>
#include <string>

#include "door/display.h"
#include "draw/line_clear.h"
#include "game/game_state.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr int kWedgeRangeYards = 100;
const std::string kBlankMessageLine(57, ' ');

RollSource& TestRollSource() {
    static RollSource source;
    return source;
}

// Clock ticks (18.2 a second) since midnight: the seed's resolution.
uint32_t TicksSinceMidnight() {
    const LocalTime now = TheClock().Now();
    const int64_t msOfDay = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
    // Noon is 43,200,000 ms, which gives tick 786,240. The product passes 32 bits late in the day,
    // hence the 64-bit arithmetic before the cast.
    return static_cast<uint32_t>(msOfDay * 182 / 10000);
}

// Neighbouring seeds must not give neighbouring numbers, so the tick count
// is mixed (a 32-bit finaliser) before it becomes the fraction.
double UniformFromSeed(uint32_t seed) {
    uint32_t x = seed + 0x9e3779b9u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return static_cast<double>(x >> 8) / 16777216.0;  // 24 bits: [0, 1)
}

}  // namespace

int DrawRoll(int sides) {
    if (TestRollSource()) return TestRollSource()(sides);
    const double r = UniformFromSeed(TicksSinceMidnight());
    // The fraction stays below 1, so the result cannot exceed sides: with 4 sides, 0.74 gives
    // 2.96, cut to 2, plus 1 is 3.
    return static_cast<int>(r * sides) + 1;
}

void SetRollSourceForTesting(RollSource source) { TestRollSource() = std::move(source); }

void RollShot() { Game().Roll = DrawRoll(kRollsPerClub); }

void PlayClub(const Club& club) {
    GameState& g = Game();
    // Leaves before the roll and the stroke count, so a refused wedge costs no stroke; at exactly
    // 100 yards it still plays.
    if (club.IsWedge && g.YardsToGreen > kWedgeRangeYards) return;
    RollShot();
    ++g.HoleStrokes;
    ClearLineSpan(13, 21, 56, 0);
    const ShotOutcome& outcome = OutcomeFor(club, g.Roll);
    g.ShotComment = outcome.Comment;
    g.ShotYards = outcome.YardsCounted;
    if (outcome.OnTheGreen) {
        g.OnGreen = "Y";
        g.FeetToFlag = outcome.FeetToFlag;
    }
    ShowDistance();
}

void ShowDistance() {
    GameState& g = Game();
    const bool onGreen = g.OnGreen == "Y";
    ClearLineSpan(8, 44, 33, 0);
    if (!onGreen) DisplayText(g.ShotComment, 11, 0, 0, 0, 13, 21, 0, 0, 0, 0);
    g.ShotComment.clear();
    // With 150 yards left, a shot of 180 gives -30 here, which the branch below turns into 30
    // yards to play back.
    g.YardsToGreen = static_cast<int16_t>(g.YardsToGreen - g.ShotYards);
    if (g.YardsToGreen <= 0) {
        DisplayText(kBlankMessageLine, 0, 0, 0, 0, 13, 21, 0, 0, 0, 0);
        if (!onGreen) DisplayText("To much club - your over the green!", 15, 0, 0, 0, 13, 21, 0, 0, 0, 0);
        // The ball lies that far beyond the green and plays back.
        g.YardsToGreen = static_cast<int16_t>(-g.YardsToGreen);
    }
    if (g.YardsToGreen == 0) g.YardsToGreen = 1;
    if (!onGreen) {
        DisplayText(NumberText(g.YardsToGreen), 13, 0, 0, 0, 8, 48, 1, 0, 0, 0);
        DisplayText("Yards to the green!", 9, 0, 0, 0, 8, 53, 1, 0, 0, 0);
    }
}

}  // namespace kestrel
