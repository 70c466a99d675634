// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/round.h"

#include <algorithm>
#include <string>

#include "door/core/comport.h"
#include "door/screen/display.h"
#include "door/session/input.h"
#include "door/session/session_end.h"
#include "door/core/session_state.h"
#include "door/startup/startup.h"
#include "door/supervision/supervision.h"
#include "door/core/text.h"
#include "dropfiles/common.h"
#include "draw/boxes_lines.h"
#include "draw/line_clear.h"
#include "game/play/course.h"
#include "game/records/game_files.h"
#include "game/game_state.h"
#include "game/records/leaderboard.h"
#include "game/records/playlog.h"
#include "game/play/putting.h"
#include "game/play/round_end.h"
#include "game/play/scorecard.h"
#include "game/play/screens.h"
#include "game/play/shots.h"
#include "platform/host/files.h"
#include "platform/platform.h"
#include "platform/host/signals.h"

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
    ClearScreen(0);
    DrawBox(10, 12, 12, 66, 1, 9, 0, 12, 0, 32, 0, "", 1, 1);
    DisplayText(" Would you like to view the instructions ? y/N  ", 13, 0, 0, 0, 11, 7, 0, 1, 0, 1);
    GetInput(1, 60, 0, 0, 1, "", 0, 0, 11, 63, 1);
    const std::string answer = ToUpper(Session().InputText);
    if (answer == "Y") ShowInstructions();
    if (answer != "N") ClearScreen(0);
}

void DrawClubList() {
    const auto& clubs = Clubs();
    constexpr size_t kLeftColumnClubs = 7;
    for (size_t i = 0; i < clubs.size(); ++i) {
        const bool left = i < kLeftColumnClubs;
        const int row = 3 + static_cast<int>(left ? i : i - kLeftColumnClubs);
        DisplayText(clubs[i].ListLabel, 13, 0, 0, 0, row, left ? 4 : 19, 1, 0, 0, 0);
        DisplayText(clubs[i].DisplayName, 9, 0, 0, 0, row, left ? 9 : 24, 1, 0, 0, 0);
    }
    DisplayText(kPutterListLabel, 13, 0, 0, 0, 9, 18, 1, 0, 0, 0);
    DisplayText(kPutterName, 9, 0, 0, 0, 9, 24, 1, 0, 0, 0);
}

void DrawParRow() {
    DisplayText("Par For The Course", 9, 0, 0, 0, 17, 5, 1, 0, 0, 0);
    for (int hole = 1; hole <= 9; ++hole) DisplayText(ParText(hole), 9, 0, 0, 0, 17, 29 + 2 * hole, 1, 0, 0, 0);
    DisplayText(kFrontNineParText, 9, 0, 0, 0, 17, 50, 1, 0, 0, 0);
    for (int hole = 10; hole <= 18; ++hole) DisplayText(ParText(hole), 9, 0, 0, 0, 17, 34 + 2 * hole, 1, 0, 0, 0);
    DisplayText(kBackNineParText, 9, 0, 0, 0, 17, 73, 1, 0, 0, 0);
    DisplayText(kCourseParText, 9, 0, 0, 0, 17, 77, 1, 0, 0, 0);
}

void DrawScorecardLines() {
    DrawLine(18, 2, 78, "H", 1, 1, 8, 0, 8, 0);
    for (int column : {75, 71, 52, 48, 29}) DrawLine(16, column, 5, "V", 1, 1, 8, 0, 8, 0);
}

void PanelBox(int top, int left, int bottom, int right, int border, int fill) {
    DrawBox(top, left, bottom, right, 1, border, 0, fill, 0, 32, 0, "", 1, 1);
}

void StartRound() {
    GameState& g = Game();
    g.HoleCount = 0;
    g.FrontNineScore = 0;
    g.BackNineScore = 0;
    g.RoundScore = 0;
    g.HoleNumber = 1;
    DisplayText("You win the coin toss - hit away!", 15, 0, 0, 0, 13, 21, 1, 1, 0, 0);
}

void StartHole() {
    GameState& g = Game();
    g.HoleStrokes = 0;
    g.YardsToGreen = g.HoleYards[g.HoleNumber];
    ClearToEol(22, 1, 0);
    DisplayText("(Q)", 13, 0, 0, 0, 22, 3, 0, 0, 0, 0);
    DisplayText("uit", 15, 0, 0, 0, 22, 6, 0, 0, 0, 0);
    DisplayText("Select club >", 13, 0, 0, 0, 22, 32, 0, 0, 0, 0);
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
        GetInput(2, 60, 9, 0, 1, "", 0, 22, 22, 46, 1);
        const std::string answer = ToUpper(Session().InputText);
        if (const Club* club = FindClub(answer)) PlayClub(*club);
        if (answer == "Q") EndGame();
    }
}

void ShowNextHole(int next) {
    const int shown = std::min(next, kHoleCount);
    DisplayText("Hole", 13, 0, 0, 0, 12, 6, 1, 0, 0, 0);
    DisplayText(NumberText(next), 13, 0, 0, 0, 12, 11, 1, 0, 0, 0);
    DisplayText("Par", 13, 0, 0, 0, 13, 7, 1, 0, 0, 0);
    DisplayText(ParText(shown), 13, 0, 0, 0, 13, 11, 1, 0, 0, 0);
    DisplayText(YardsText(shown), 13, 0, 0, 0, 14, 5, 1, 0, 0, 0);
    DisplayText("Yards", 13, 0, 0, 0, 14, 9, 1, 0, 0, 0);
}

void ShowHonour(int next) {
    DisplayText("You have the honor on hole", 15, 0, 0, 0, 13, 21, 1, 0, 0, 0);
    DisplayText(NumberText(next), 13, 0, 0, 0, 13, 47, 1, 0, 0, 0);
    DisplayText("!", 15, 0, 0, 0, 13, 50, 1, 0, 0, 0);
}

void FinishHole() {
    GameState& g = Game();
    ClearLineSpan(13, 42, 36, 0);
    DisplayText("Your score for this hole was ", 11, 0, 0, 0, 13, 21, 1, 0, 0, 0);
    const std::string score = NumberText(g.HoleStrokes);
    ClearLineSpan(8, 42, 36, 0);
    DisplayText(score, 12, 0, 1, 0, 13, 45, 1, 0, 0, 0);
    // The whole count is shown: " !" follows its last digit.
    DisplayText(" !", 11, 0, 0, 0, 13, 45 + static_cast<int>(score.size()), 1, 0, 0, 0);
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
    DisplayText(kBlankMessageLine, 0, 0, 0, 0, 13, 21, 0, 0, 0, 0);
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
    DisplayText("KESTREL GOLF", 13, 0, 0, 0, 3, 55, 0, 0, 0, 0);
    DisplayText("Version 1.0", 13, 0, 0, 0, 4, 54, 0, 0, 0, 0);
    PanelBox(6, 41, 10, 79, 8, 12);
    DisplayText("Status Box!", 13, 0, 0, 0, 8, 54, 0, 0, 0, 0);
    PanelBox(2, 2, 10, 39, 8, 12);
    DrawClubList();
    PanelBox(11, 2, 15, 16, 9, 12);
    PanelBox(11, 18, 15, 79, 9, 12);
    DisplayText("Hole " + NumberText(1), 13, 0, 0, 0, 12, 6, 1, 0, 0, 0);
    DisplayText("Par " + ParText(1), 13, 0, 0, 0, 13, 7, 1, 0, 0, 0);
    DisplayText(YardsText(1) + " Yards", 13, 0, 0, 0, 14, 5, 1, 0, 0, 0);
    PanelBox(16, 2, 20, 79, 8, 8);
    DrawScorecardLines();
    DrawParRow();
    ShowNameOnCard(Session().UserName);
}

void PlayRound() {
    GameState& g = Game();
    if (g.GamesPlayedToday >= g.MaxGamesPerDay) ShowDailyLimit();
    ReadPlayLog();
    ClearScreen(0);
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
        return HangupSignalled() || (Session().LocalMode == 0 && ComCarrierLost() != 0);
    };
    LockWaitSettings().notice = ShowLockWait;
    ClearScreen(0);
    ReadGameConfiguration();
    // The bulletin writer changes directory and comes back here.
    g.StartDirectory = CurrentDirectory();
    s.AnsiGraphics = -1;
    DetectAnsi();
    g.MaxGamesPerDay = g.GamesPerDay;
    if (!FileExists("KESTRL.SCR")) CreateScoreFile();
    if (!FileExists("KESTRL.USR")) {
        g.UserFileMissing = 1;
        CreateUserFile();
    }
    ShowTitle();
    AskForInstructions();
    LoadHoleYards();
    ReturnFreedMemory();
    for (;;) PlayRound();
}

}  // namespace kestrel
