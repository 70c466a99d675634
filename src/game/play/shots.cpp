// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/shots.h"

#include <string>

#include "screen/output/display.h"
#include "screen/draw/line_clear.h"
#include "game/state/game_state.h"
#include "platform/screen/pc_colour.h"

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
    if (!onGreen)
        DisplayText(g.ShotComment, {.Foreground = Colour(PcColour::LightCyan),
                                    .Background = Colour(PcColour::Black),
                                    .Row = 13,
                                    .Column = 21});
    g.ShotComment.clear();
    g.YardsToGreen = static_cast<int16_t>(g.YardsToGreen - g.ShotYards);
    if (g.YardsToGreen <= 0) {
        DisplayText(kBlankMessageLine, {.Foreground = Colour(PcColour::Black),
                                        .Background = Colour(PcColour::Black),
                                        .Row = 13,
                                        .Column = 21});
        if (!onGreen)
            DisplayText("To much club - your over the green!", {.Foreground = Colour(PcColour::White),
                                                                .Background = Colour(PcColour::Black),
                                                                .Row = 13,
                                                                .Column = 21});
        // The ball lies that far beyond the green and plays back.
        g.YardsToGreen = static_cast<int16_t>(-g.YardsToGreen);
    }
    if (g.YardsToGreen == 0) g.YardsToGreen = 1;
    if (!onGreen) {
        DisplayText(NumberText(g.YardsToGreen), {.Foreground = Colour(PcColour::LightMagenta),
                                                 .Background = Colour(PcColour::Black),
                                                 .Row = 8,
                                                 .Column = 48,
                                                 .NewLineAfter = true});
        DisplayText("Yards to the green!", {.Foreground = Colour(PcColour::LightBlue),
                                            .Background = Colour(PcColour::Black),
                                            .Row = 8,
                                            .Column = 53,
                                            .NewLineAfter = true});
    }
}

}  // namespace kestrel
