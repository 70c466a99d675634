// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/game_end.h"

#include "platform/screen/pc_colour.h"
#include "screen/draw/boxes_lines.h"
#include "screen/output/display.h"
#include "session/ending/session_end.h"
#include "session/prompts/prompts.h"
#include "game/records/playlog.h"
#include "game/screens/screens.h"
#include "game/state/game_state.h"

namespace kestrel {

namespace {

// A round with at least one finished hole counts as played, once.
void LogRoundInPlay() {
    GameState& game = Game();
    if (game.HoleCount < 1) return;
    LogPlayedRound();
    game.HoleCount = 0;
}

}  // namespace

void ShowDailyLimit() {
    ClearScreen(Colour(PcColour::Black));
    DrawBox({.Top = 10,
             .Left = 7,
             .Bottom = 14,
             .Right = 73,
             .Style = 1,
             .BorderForeground = Colour(PcColour::LightBlue),
             .FillForeground = Colour(PcColour::LightRed)});
    DisplayText("You have played the maximum number of games for today!", {.Foreground = Colour(PcColour::LightMagenta),
                                                                           .Background = Colour(PcColour::Black),
                                                                           .Row = 12,
                                                                           .Column = 1,
                                                                           .NewLineAfter = true,
                                                                           .Center = true});
    NewLines(10);
    PressEnterPrompt();
    LogRoundInPlay();
    ShowCredits();
    EndSession("Y");
}

void EndGame() {
    LogRoundInPlay();
    ShowCredits();
    EndSession("Y");
}

void ActOnPlayLog(PlayLogCheck found) {
    if (found == PlayLogCheck::LimitReached) ShowDailyLimit();
    if (found == PlayLogCheck::LogMissing) EndGame();
}

}  // namespace kestrel
