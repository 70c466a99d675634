// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/round.h"

#include <algorithm>
#include <string>

#include "core/comport.h"
#include "screen/output/display.h"
#include "session/input/input.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "session/startup/ansi_detection.h"
#include "session/startup/startup.h"
#include "session/ending/carrier_loss.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "screen/draw/boxes_lines.h"
#include "screen/draw/line_clear.h"
#include "game/play/course.h"
#include "game/play/game_end.h"
#include "game/records/game_files.h"
#include "game/state/game_state.h"
#include "game/records/score_file.h"
#include "game/records/playlog.h"
#include "game/play/putting.h"
#include "game/play/round_end.h"
#include "game/play/scorecard.h"
#include "game/screens/screens.h"
#include "game/play/shots.h"
#include "platform/files/file_locks.h"
#include "platform/files/file_notices.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/platform.h"
#include "platform/host/signals.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

const std::string kBlankMessageLine(57, ' ');

// The configuration's items after the framework's lines: an item ends at a
// comma or at the end of its line; a quoted item may hold commas.
class ConfigurationItems {
public:
    explicit ConfigurationItems(LineReader& file) : file_(file) {}

    bool Next(std::string& item) {
        if (!pending_) {
            if (!file_.ReadLine(rest_)) return false;
            pending_ = true;
        }
        std::string text = TrimLeft(rest_);
        size_t end = 0;
        if (!text.empty() && text[0] == '"') {
            const size_t close = text.find('"', 1);
            item = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            end = close == std::string::npos ? text.size() : close + 1;
            end = std::min(text.find(',', end), text.size());
        } else {
            end = std::min(text.find(','), text.size());
            item = Trim(text.substr(0, end));
        }
        if (end < text.size()) {
            rest_ = text.substr(end + 1);
        } else {
            pending_ = false;
        }
        return true;
    }

private:
    LineReader& file_;
    std::string rest_;
    bool pending_ = false;
};

// Rounds per day from its item; anything but a whole number from 0 up is
// taken as damaged and gets the default.
int GamesPerDayFrom(const std::string& item) {
    const std::string text = Trim(item);
    if (text.empty() || text[0] < '0' || text[0] > '9') return kDefaultGamesPerDay;
    return static_cast<int>(std::clamp<long>(NumericValue(text), 0, 32767));
}

void AskForInstructions() {
    ClearScreen(Colour(PcColour::Black));
    DrawQuestionBox();
    DisplayText(" Would you like to view the instructions ? y/N  ", {.Foreground = Colour(PcColour::LightMagenta),
                                                                     .Background = Colour(PcColour::Black),
                                                                     .Row = 11,
                                                                     .Column = 7,
                                                                     .Center = true,
                                                                     .ColorCodes = true});
    const std::string answer = ToUpper(GetInput(kQuestionBoxAnswer).Text);
    if (answer == "Y") ShowInstructions();
    if (answer != "N") ClearScreen(Colour(PcColour::Black));
}

void DrawClubList() {
    const auto& clubs = Clubs();
    constexpr size_t kLeftColumnClubs = 7;
    for (size_t i = 0; i < clubs.size(); ++i) {
        const bool left = i < kLeftColumnClubs;
        const int row = 3 + static_cast<int>(left ? i : i - kLeftColumnClubs);
        DisplayText(clubs[i].ListLabel, {.Foreground = Colour(PcColour::LightMagenta),
                                         .Background = Colour(PcColour::Black),
                                         .Row = row,
                                         .Column = left ? 4 : 19,
                                         .NewLineAfter = true});
        DisplayText(clubs[i].DisplayName, {.Foreground = Colour(PcColour::LightBlue),
                                           .Background = Colour(PcColour::Black),
                                           .Row = row,
                                           .Column = left ? 9 : 24,
                                           .NewLineAfter = true});
    }
    DisplayText(kPutterListLabel, {.Foreground = Colour(PcColour::LightMagenta),
                                   .Background = Colour(PcColour::Black),
                                   .Row = 9,
                                   .Column = 18,
                                   .NewLineAfter = true});
    DisplayText(kPutterName, {.Foreground = Colour(PcColour::LightBlue),
                              .Background = Colour(PcColour::Black),
                              .Row = 9,
                              .Column = 24,
                              .NewLineAfter = true});
}

void DrawParRow() {
    DisplayText("Par For The Course", {.Foreground = Colour(PcColour::LightBlue),
                                       .Background = Colour(PcColour::Black),
                                       .Row = 17,
                                       .Column = 5,
                                       .NewLineAfter = true});
    for (int hole = 1; hole <= 9; ++hole)
        DisplayText(ParText(hole), {.Foreground = Colour(PcColour::LightBlue),
                                    .Background = Colour(PcColour::Black),
                                    .Row = 17,
                                    .Column = 29 + 2 * hole,
                                    .NewLineAfter = true});
    DisplayText(kFrontNineParText, {.Foreground = Colour(PcColour::LightBlue),
                                    .Background = Colour(PcColour::Black),
                                    .Row = 17,
                                    .Column = 50,
                                    .NewLineAfter = true});
    for (int hole = 10; hole <= 18; ++hole)
        DisplayText(ParText(hole), {.Foreground = Colour(PcColour::LightBlue),
                                    .Background = Colour(PcColour::Black),
                                    .Row = 17,
                                    .Column = 34 + 2 * hole,
                                    .NewLineAfter = true});
    DisplayText(kBackNineParText, {.Foreground = Colour(PcColour::LightBlue),
                                   .Background = Colour(PcColour::Black),
                                   .Row = 17,
                                   .Column = 73,
                                   .NewLineAfter = true});
    DisplayText(kCourseParText, {.Foreground = Colour(PcColour::LightBlue),
                                 .Background = Colour(PcColour::Black),
                                 .Row = 17,
                                 .Column = 77,
                                 .NewLineAfter = true});
}

void DrawScorecardLines() {
    DrawLine({.Row = 18,
              .Column = 2,
              .Length = 78,
              .Direction = "H",
              .EndStyle = 1,
              .LineStyle = 1,
              .Foreground = Colour(PcColour::DarkGrey),
              .Background = Colour(PcColour::Black)});
    for (int column : {75, 71, 52, 48, 29})
        DrawLine({.Row = 16,
                  .Column = column,
                  .Length = 5,
                  .Direction = "V",
                  .EndStyle = 1,
                  .LineStyle = 1,
                  .Foreground = Colour(PcColour::DarkGrey),
                  .Background = Colour(PcColour::Black)});
}

void PanelBox(int top, int left, int bottom, int right, int border, int fill) {
    DrawBox({.Top = top,
             .Left = left,
             .Bottom = bottom,
             .Right = right,
             .Style = 1,
             .BorderForeground = border,
             .FillForeground = fill});
}

void StartRound() {
    GameState& g = Game();
    g.HoleCount = 0;
    g.FrontNineScore = 0;
    g.BackNineScore = 0;
    g.RoundScore = 0;
    g.HoleNumber = 1;
    DisplayText("You win the coin toss - hit away!", {.Foreground = Colour(PcColour::White),
                                                      .Background = Colour(PcColour::Black),
                                                      .Row = 13,
                                                      .Column = 21,
                                                      .NewLineAfter = true,
                                                      .Center = true});
}

void StartHole() {
    GameState& g = Game();
    g.HoleStrokes = 0;
    g.YardsToGreen = g.HoleYards[g.HoleNumber];
    ClearToEol(22, 1, 0);
    DisplayText("(Q)", {.Foreground = Colour(PcColour::LightMagenta),
                        .Background = Colour(PcColour::Black),
                        .Row = 22,
                        .Column = 3});
    DisplayText("uit",
                {.Foreground = Colour(PcColour::White), .Background = Colour(PcColour::Black), .Row = 22, .Column = 6});
    DisplayText("Select club >", {.Foreground = Colour(PcColour::LightMagenta),
                                  .Background = Colour(PcColour::Black),
                                  .Row = 22,
                                  .Column = 32});
}

// The club prompt, until the ball is on the green and putted out.
void PlayHoleToTheCup() {
    GameState& g = Game();
    for (;;) {
        ClearLineSpan(22, 45, 3, 0);
        if (g.OnGreen == "Y") {
            ArriveOnGreen();
            return;
        }
        const std::string answer = ToUpper(GetInput({.MaxLength = 2,
                                                     .TimeoutSecs = 60,
                                                     .EchoForeground = Colour(PcColour::LightBlue),
                                                     .PromptForeground = Colour(PcColour::Black),
                                                     .PromptBackground = 22,
                                                     .Row = 22,
                                                     .Column = 46})
                                               .Text);
        if (const Club* club = FindClub(answer)) PlayClub(*club);
        if (answer == "Q") EndGame();
    }
}

void ShowNextHole(int next) {
    const int shown = std::min(next, kHoleCount);
    DisplayText("Hole", {.Foreground = Colour(PcColour::LightMagenta),
                         .Background = Colour(PcColour::Black),
                         .Row = 12,
                         .Column = 6,
                         .NewLineAfter = true});
    DisplayText(NumberText(next), {.Foreground = Colour(PcColour::LightMagenta),
                                   .Background = Colour(PcColour::Black),
                                   .Row = 12,
                                   .Column = 11,
                                   .NewLineAfter = true});
    DisplayText("Par", {.Foreground = Colour(PcColour::LightMagenta),
                        .Background = Colour(PcColour::Black),
                        .Row = 13,
                        .Column = 7,
                        .NewLineAfter = true});
    DisplayText(ParText(shown), {.Foreground = Colour(PcColour::LightMagenta),
                                 .Background = Colour(PcColour::Black),
                                 .Row = 13,
                                 .Column = 11,
                                 .NewLineAfter = true});
    DisplayText(YardsText(shown), {.Foreground = Colour(PcColour::LightMagenta),
                                   .Background = Colour(PcColour::Black),
                                   .Row = 14,
                                   .Column = 5,
                                   .NewLineAfter = true});
    DisplayText("Yards", {.Foreground = Colour(PcColour::LightMagenta),
                          .Background = Colour(PcColour::Black),
                          .Row = 14,
                          .Column = 9,
                          .NewLineAfter = true});
}

void ShowHonour(int next) {
    DisplayText("You have the honor on hole", {.Foreground = Colour(PcColour::White),
                                               .Background = Colour(PcColour::Black),
                                               .Row = 13,
                                               .Column = 21,
                                               .NewLineAfter = true});
    DisplayText(NumberText(next), {.Foreground = Colour(PcColour::LightMagenta),
                                   .Background = Colour(PcColour::Black),
                                   .Row = 13,
                                   .Column = 47,
                                   .NewLineAfter = true});
    DisplayText("!", {.Foreground = Colour(PcColour::White),
                      .Background = Colour(PcColour::Black),
                      .Row = 13,
                      .Column = 50,
                      .NewLineAfter = true});
}

void FinishHole() {
    GameState& g = Game();
    ClearLineSpan(13, 42, 36, 0);
    DisplayText("Your score for this hole was ", {.Foreground = Colour(PcColour::LightCyan),
                                                  .Background = Colour(PcColour::Black),
                                                  .Row = 13,
                                                  .Column = 21,
                                                  .NewLineAfter = true});
    const std::string score = NumberText(g.HoleStrokes);
    ClearLineSpan(8, 42, 36, 0);
    DisplayText(score, {.Foreground = Colour(PcColour::LightRed),
                        .Background = Colour(PcColour::Black),
                        .Blink = true,
                        .Row = 13,
                        .Column = 45,
                        .NewLineAfter = true});
    // The whole count is shown: " !" follows its last digit.
    DisplayText(" !", {.Foreground = Colour(PcColour::LightCyan),
                       .Background = Colour(PcColour::Black),
                       .Row = 13,
                       .Column = 45 + static_cast<int>(score.size()),
                       .NewLineAfter = true});
    Pause(2);

    ++g.HoleCount;
    g.FrontNineScore += g.HoleStrokes;
    g.BackNineScore += g.HoleStrokes;
    g.RoundScore += g.HoleStrokes;
    g.ScoreColumn = (g.HoleCount <= 9 ? 28 : 33) + 2 * g.HoleCount;
    // After the last hole the round end follows; no 19th tee is announced.
    const bool anotherHole = g.HoleCount < kHoleCount;
    const int next = g.HoleCount + 1;
    if (anotherHole) ShowNextHole(next);
    ShowHoleOnCard(g.HoleStrokes, g.ScoreColumn);
    Pause(1);
    DisplayText(kBlankMessageLine, {.Foreground = Colour(PcColour::Black),
                                    .Background = Colour(PcColour::Black),
                                    .Row = 13,
                                    .Column = 21});
    if (anotherHole) ShowHonour(next);
    if (g.HoleCount == 9) ShowFrontNine();
}

}  // namespace

void ReadGameConfiguration() {
    SessionState& s = Session();
    GameState& g = Game();
    g.GamesPerDay = kDefaultGamesPerDay;
    g.BulletinPath = kDefaultBulletinPath;
    if (!s.ConfigurationFile) return;
    ConfigurationItems items(*s.ConfigurationFile);
    std::string item;
    if (items.Next(item) && items.Next(item)) {
        g.GamesPerDay = GamesPerDayFrom(item);
        if (items.Next(item) && !Trim(item).empty()) g.BulletinPath = Trim(item);
    }
    s.ConfigurationFile->Close();
    s.ConfigurationFile.reset();
}

void DrawGameScreen() {
    PanelBox(2, 41, 5, 79, 9, 12);
    DisplayText("KESTREL GOLF", {.Foreground = Colour(PcColour::LightMagenta),
                                 .Background = Colour(PcColour::Black),
                                 .Row = 3,
                                 .Column = 55});
    DisplayText("Version 1.0", {.Foreground = Colour(PcColour::LightMagenta),
                                .Background = Colour(PcColour::Black),
                                .Row = 4,
                                .Column = 54});
    PanelBox(6, 41, 10, 79, 8, 12);
    DisplayText("Status Box!", {.Foreground = Colour(PcColour::LightMagenta),
                                .Background = Colour(PcColour::Black),
                                .Row = 8,
                                .Column = 54});
    PanelBox(2, 2, 10, 39, 8, 12);
    DrawClubList();
    PanelBox(11, 2, 15, 16, 9, 12);
    PanelBox(11, 18, 15, 79, 9, 12);
    DisplayText("Hole " + NumberText(1), {.Foreground = Colour(PcColour::LightMagenta),
                                          .Background = Colour(PcColour::Black),
                                          .Row = 12,
                                          .Column = 6,
                                          .NewLineAfter = true});
    DisplayText("Par " + ParText(1), {.Foreground = Colour(PcColour::LightMagenta),
                                      .Background = Colour(PcColour::Black),
                                      .Row = 13,
                                      .Column = 7,
                                      .NewLineAfter = true});
    DisplayText(YardsText(1) + " Yards", {.Foreground = Colour(PcColour::LightMagenta),
                                          .Background = Colour(PcColour::Black),
                                          .Row = 14,
                                          .Column = 5,
                                          .NewLineAfter = true});
    PanelBox(16, 2, 20, 79, 8, 8);
    DrawScorecardLines();
    DrawParRow();
    ShowNameOnCard(Session().Caller.UserName);
}

void PlayRound() {
    GameState& g = Game();
    if (g.GamesPlayedToday >= g.MaxGamesPerDay) ShowDailyLimit();
    ActOnPlayLog(ReadPlayLog());
    ClearScreen(Colour(PcColour::Black));
    LoadLeaderBoard();
    DrawGameScreen();
    StartRound();
    for (;;) {
        StartHole();
        PlayHoleToTheCup();
        FinishHole();
        if (g.HoleCount >= kHoleCount) {
            EndRound();
            return;
        }
        ++g.HoleNumber;
    }
}

void RunKestrelGolf() {
    ResetGame();
    // A round with a finished hole counts however the session ends.
    SetSessionEndHandler(CountStartedRound);
    SessionState& s = Session();
    GameState& g = Game();
    s.ProgramName = "Kestrel Golf";
    s.ProgramVersion = " v1.0";
    s.InactivityTimeoutSecs = 180;
    StartSession(HandleCarrierLoss);
    // What the files layer has to tell the sysop (a replaced file whose
    // owner could not be kept) goes to the error log as well.
    SetFileNoticeHandler(LogNotice);
    // A wait for a shared file's lock ends when the caller hangs up.
    LockWaitSettings().interrupted = [] {
        return HangupSignalled() || (Session().Caller.LocalMode == 0 && ComCarrierLost() != 0);
    };
    LockWaitSettings().notice = ShowLockWait;
    ClearScreen(Colour(PcColour::Black));
    ReadGameConfiguration();
    s.Caller.AnsiGraphics = -1;
    DetectAnsi();
    g.MaxGamesPerDay = g.GamesPerDay;
    if (!FileExists("KESTRL.SCR")) CreateScoreFile();
    if (!FileExists("KESTRL.USR")) {
        g.UserFileMissing = 1;
        ActOnPlayLog(CreateUserFile());
    }
    ShowTitle();
    AskForInstructions();
    LoadHoleYards();
    ReturnFreedMemory();
    for (;;) PlayRound();
}

}  // namespace kestrel
