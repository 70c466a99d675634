// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/shots.h"

#include <string>

#include "door/screen/display.h"
#include "draw/line_clear.h"
#include "game/game_state.h"

namespace kestrel {

namespace {

constexpr int kWedgeRangeYards = 100;
const std::string kBlankMessageLine(57, ' ');

}  // namespace

void RollShot() { Game().Roll = DrawRoll(kRollsPerClub); }

void PlayClub(const Club& club) {
    GameState& g = Game();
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
