// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/board_screen.h"

#include "screen/output/display.h"
#include "session/prompts/prompts.h"
#include "core/text.h"
#include "game/state/game_state.h"
#include "league/board.h"
#include "league/config.h"
#include "league/members.h"
#include "league/standings_store.h"
#include "game/screens/screens.h"
#include "game/records/score_file.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

constexpr int kFirstRow = 6;
constexpr int kNameColumn = 6;
constexpr int kBbsColumn = 32;
constexpr int kScoreColumn = 72;
constexpr size_t kBbsWidth = 36;

std::vector<LeagueMember> ReadMembers(const LeagueConfig& config) {
    std::string text;
    FileResult read;
    std::vector<std::string> problems;  // told by the league run, not the caller
    if (!ReadWholeFile(config.members, text, read)) return {};
    return ParseMemberList(text, problems);
}

void DrawLeagueBoard(const LeagueConfig& config, const std::vector<LeagueBoardRow>& board) {
    ClearScreen(Colour(PcColour::Black));
    DrawBoardHeadingBox();
    std::string title = VisibleText(config.league) + " - League Board";
    title.resize(std::min<size_t>(title.size(), 78));
    std::string heading = std::string((78 - title.size()) / 2, ' ') + title;
    heading.resize(78, ' ');
    DisplayText(heading, {.Foreground = Colour(PcColour::LightMagenta),
                          .Background = Colour(PcColour::Black),
                          .Row = 2,
                          .Column = 2});
    std::string columns = "    Player                    BBS                                   Score";
    columns.resize(78, ' ');
    DisplayText(columns, {.Foreground = Colour(PcColour::LightMagenta),
                          .Background = Colour(PcColour::Black),
                          .Row = 3,
                          .Column = 2});
    DisplayText(std::string(80, ' '), {.Foreground = Colour(PcColour::Black),
                                       .Background = Colour(PcColour::Black),
                                       .Row = 5,
                                       .Column = 1,
                                       .NewLineAfter = true,
                                       .Center = true});
    for (size_t k = 0; k < kLeagueBoardRows; ++k) {
        const int row = kFirstRow + static_cast<int>(k);
        if (k >= board.size()) continue;
        std::string bbs = VisibleText(board[k].bbsName);
        if (bbs.size() > kBbsWidth) bbs.resize(kBbsWidth);
        DisplayText(VisibleText(board[k].round.name).substr(0, kBbsColumn - kNameColumn - 2),
                    {.Foreground = Colour(PcColour::LightMagenta),
                     .Background = Colour(PcColour::Black),
                     .Row = row,
                     .Column = kNameColumn});
        DisplayText(bbs, {.Foreground = Colour(PcColour::LightCyan),
                          .Background = Colour(PcColour::Black),
                          .Row = row,
                          .Column = kBbsColumn});
        DisplayText(NumberText(board[k].round.score), {.Foreground = Colour(PcColour::LightMagenta),
                                                       .Background = Colour(PcColour::Black),
                                                       .Row = row,
                                                       .Column = kScoreColumn,
                                                       .NewLineAfter = true});
    }
}

void ShowLeagueBoard(const LeagueConfig& config) {
    LeagueState state;
    std::vector<std::string> problems;
    // The state is only ever replaced whole: it reads as one or the other.
    (void)ReadLeagueState(kLeagueStateFile, state, problems);
    // The score file as it is now: another node may have saved a round
    // since this caller's ended.
    std::vector<BoardEntry> entries;
    if (ReadScoreEntries(entries).Failed()) entries = Game().Board;
    const std::vector<LeagueBoardRow> board = LeagueBoard(config, ReadMembers(config), state, OwnRounds(entries));
    DrawLeagueBoard(config, board);
    PressEnterPrompt();
}

}  // namespace

std::optional<BoardAside> LeagueBoardAside() {
    if (!FileExists(kLeagueSetupFile)) return std::nullopt;
    LeagueConfig config;
    std::vector<std::string> problems;
    if (LoadLeagueConfig(ResolvePath(kLeagueSetupFile), config, problems).Failed() || !problems.empty()) {
        return std::nullopt;
    }
    return BoardAside{" Press (%}ENTER}) to Continue or (%}L}) for the League Board ",
                      std::string(14, ' ') + "Press (ENTER) to Continue or (L) for the League Board", "L",
                      [config] { ShowLeagueBoard(config); }};
}

}  // namespace kestrel
