// SPDX-License-Identifier: GPL-2.0-or-later
// The leader board screen: the fifteen best rounds, and the key of another
// board shown from it.
#include "game/play/leader_board_screen.h"

#include <utility>

#include "core/session_state.h"
#include "core/text.h"
#include "screen/output/display.h"
#include "session/prompts/prompts.h"
#include "game/state/game_state.h"
#include "game/screens/screens.h"
#include "game/records/board_order.h"
#include "game/records/score_file.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

// The leader board screen shows a name from column 20 and its score at 55.
constexpr size_t kBoardScreenNameWidth = 55 - 20 - 1;

void DrawLeaderBoardScreen() {
    const std::vector<const BoardEntry*> shown = ShownEntries(Game().Board);
    ClearScreen(Colour(PcColour::Black));
    DrawBoardHeadingBox();
    std::string heading = std::string(26, ' ') + "Fairway Roll - Leader Board";
    heading.resize(78, ' ');
    DisplayText(heading, {.Foreground = Colour(PcColour::LightMagenta),
                          .Background = Colour(PcColour::Black),
                          .Row = 2,
                          .Column = 2});
    DisplayText(
        "                  Player                            Score                     ",
        {.Foreground = Colour(PcColour::LightMagenta), .Background = Colour(PcColour::Black), .Row = 3, .Column = 2});
    DisplayText(std::string(80, ' '), {.Foreground = Colour(PcColour::Black),
                                       .Background = Colour(PcColour::Black),
                                       .Row = 5,
                                       .Column = 1,
                                       .NewLineAfter = true,
                                       .Center = true});
    for (int k = 0; k < kBoardRows; ++k) {
        const bool filled = static_cast<size_t>(k) < shown.size();
        const int row = 6 + k;
        DisplayText(filled ? VisibleText(shown[k]->BoardName, kBoardScreenNameWidth) : "",
                    {.Foreground = Colour(PcColour::LightMagenta),
                     .Background = Colour(PcColour::Black),
                     .Row = row,
                     .Column = 20});
        DisplayText(filled ? shown[k]->BoardScore : "", {.Foreground = Colour(PcColour::LightMagenta),
                                                         .Background = Colour(PcColour::Black),
                                                         .Row = row,
                                                         .Column = 55,
                                                         .NewLineAfter = true});
    }
}

BoardAsideSource& AsideSource() {
    static BoardAsideSource source;
    return source;
}

}  // namespace

void SetBoardAsideSource(BoardAsideSource source) { AsideSource() = std::move(source); }

void ShowLeaderBoard() {
    SortLeaderBoard();
    DrawLeaderBoardScreen();
    const std::optional<BoardAside> aside = AsideSource() ? AsideSource()() : std::nullopt;
    if (!aside) {
        PressEnterPrompt();
    } else {
        if (ToUpper(PromptForKey(aside->ansiPrompt, aside->plainPrompt)) == aside->key) aside->show();
    }
    ClearScreen(Colour(PcColour::Black));
    WriteBulletins();
}

}  // namespace kestrel
