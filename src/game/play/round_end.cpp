// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/round_end.h"

#include "screen/output/display.h"
#include "session/input/input.h"
#include "core/session_state.h"
#include "core/text.h"
#include "screen/draw/boxes_lines.h"
#include "screen/draw/line_clear.h"
#include "game/state/game_state.h"
#include "game/screens/screens.h"
#include "game/play/game_end.h"
#include "game/play/leader_board_screen.h"
#include "game/records/playlog.h"
#include "game/play/scorecard.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

void ClearToQuestionBox() {
    ClearScreen(Colour(PcColour::Black));
    DrawQuestionBox();
}

std::string AskOneKey() { return ToUpper(GetInput(kQuestionBoxAnswer).Text); }

}  // namespace

void ShowFrontNine() {
    GameState& g = Game();
    ShowTotalOnCard(g.FrontNineScore, 49);
    Pause(1);
    g.BackNineScore = 0;
}

void EndRound() {
    GameState& g = Game();
    ShowTotalOnCard(g.BackNineScore, 72);
    ShowTotalOnCard(g.RoundScore, 76);
    ClearLineSpan(13, 21, 56, 0);
    DisplayText("Nice round - this could be a course record!", {.Foreground = Colour(PcColour::White),
                                                                .Background = Colour(PcColour::Black),
                                                                .Row = 13,
                                                                .Column = 21,
                                                                .NewLineAfter = true});
    if (!RecordFinishedRound(g.RoundScore)) {
        DisplayText("Your round could not be recorded; please tell the sysop.",
                    {.Foreground = Colour(PcColour::LightRed),
                     .Background = Colour(PcColour::Black),
                     .Row = 14,
                     .Column = 21,
                     .NewLineAfter = true});
    }
    Pause(2);
    // Cleared before the questions so that quitting now is not logged twice.
    g.HoleCount = 0;

    ClearToQuestionBox();
    DisplayText(" Would you like to view the score card Y/n ? ", {.Foreground = Colour(PcColour::LightMagenta),
                                                                  .Background = Colour(PcColour::Black),
                                                                  .Row = 11,
                                                                  .Column = 7,
                                                                  .Center = true,
                                                                  .ColorCodes = true});
    if (AskOneKey() != "N") ShowLeaderBoard();

    ClearToQuestionBox();
    DisplayText(" Would you like to play another game Y/n ? ", {.Foreground = Colour(PcColour::LightMagenta),
                                                                .Background = Colour(PcColour::Black),
                                                                .Row = 11,
                                                                .Column = 7,
                                                                .NewLineAfter = true,
                                                                .Center = true});
    if (AskOneKey() == "N") EndGame();
    ClearScreen(Colour(PcColour::Black));
}

}  // namespace kestrel
