// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/game_end.h"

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
    ClearScreen(0);
    DrawBox({.Top = 10, .Left = 7, .Bottom = 14, .Right = 73, .Style = 1, .BorderForeground = 9, .FillForeground = 12});
    DisplayText("You have played the maximum number of games for today!",
                {.Foreground = 13, .Background = 0, .Row = 12, .Column = 1, .NewLineAfter = 1, .Center = 1});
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
