// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/board_screen.h"

#include "core/session_state.h"
#include "game/state/game_state.h"
#include "league/league_fixture.h"
#include "league/standings_store.h"
#include "game/play/leader_board_screen.h"
#include "game/records/score_file.h"
#include "platform/screen/ansi_interpreter.h"
#include "platform/screen/screen_model.h"

namespace kestrel::testing {
namespace {

std::string ScoreEntry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

// The caller's screen rows as the bytes up to a screen clear leave it.
std::vector<std::string> ScreenAt(const std::string& bytes) {
    ScreenModel screen;
    AnsiInterpreter ansi(screen);
    ansi.Feed(bytes);
    std::vector<std::string> rows(24);
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) rows[row] += static_cast<char>(screen.At(row, col).ch);
    }
    return rows;
}

std::string TrimmedRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class LeagueBoardScreen : public LeagueTest {
protected:
    void SetUp() override {
        LeagueTest::SetUp();
        ResetGame();
        SessionState& s = Session();
        s.Caller.ConnectBaud = "LOCAL";
        s.Caller.MinutesLeft = 600;
        s.Caller.MinutesRemaining = 600;
        s.ProgramStartMinute = MinuteOfDay();
        s.Caller.CallStartMinute = s.ProgramStartMinute;
        s.InactivityTimeoutSecs = 3600;
        s.Caller.UserName = "Ann Walker";
        Game().BulletinPath = "BLT5";
        WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
        LeagueState state;
        state.origins[Node(102)] = OriginStandings{4, {{70, "12-20-1993", "Cid\x1b[2J"}}, {}};
        ASSERT_FALSE(WriteLeagueState(kLeagueStateFile, state).Failed());
        LoadLeaderBoard();
        UseRemoteAnsiCaller();
    }

    std::string ShowBoard(const std::string& keys) {
        fake.line.Take();
        fake.keyboard.TypeText(keys);
        ShowLeaderBoard();
        return fake.line.Take();
    }
};

TEST_F(LeagueBoardScreen, WithoutALeagueTheBytesAreSame) {
    std::filesystem::remove(dir / "KESTRL.LEA");
    const std::string plain = ShowBoard("\r");
    SetBoardAsideSource(LeagueBoardAside);
    EXPECT_EQ(ShowBoard("\r"), plain);
    EXPECT_EQ(LeagueBoardAside(), std::nullopt);
}

TEST_F(LeagueBoardScreen, LeaderBoardNamesTheLeagueKey) {
    SetBoardAsideSource(LeagueBoardAside);
    const std::string sent = ShowBoard("L\r");
    // The leader board as it waits for the key, then the league board.
    const size_t leagueClear = sent.find("\x1b[2J", sent.find("Fairway Roll - Leader Board"));
    ASSERT_NE(leagueClear, std::string::npos);
    // The prompt is taken away once the key is read: the screen as it waits.
    const std::string promptEnd = "for the League Board ";
    const size_t waiting = sent.find(promptEnd);
    ASSERT_LT(waiting, leagueClear);
    const std::vector<std::string> board = ScreenAt(sent.substr(0, waiting + promptEnd.size()));
    EXPECT_EQ(TrimmedRight(board[23]), "            Press (ENTER) to Continue or (L) for the League Board");

    const size_t afterLeague = sent.find("\x1b[2J", sent.find("League Board", leagueClear));
    const std::vector<std::string> league = ScreenAt(sent.substr(leagueClear, afterLeague - leagueClear));
    EXPECT_EQ(TrimmedRight(league[2].substr(1, 78)), "                          Test League - League Board");
    EXPECT_EQ(TrimmedRight(league[6]), "     Cid?[2J                   Board 102                                70");
    EXPECT_EQ(TrimmedRight(league[7]), "     Ann Walker                Board 101                                72");
    EXPECT_EQ(TrimmedRight(league[8]), "");
}

// A round another node saved while this caller looked at the leader board
// is on the league board he asks for next.
TEST_F(LeagueBoardScreen, ShowsRoundsSavedSinceTheRoundEnded) {
    SetBoardAsideSource(LeagueBoardAside);
    WriteFile("KESTRL.SCR",
              ScoreEntry("12-20-1993", "Ann Walker", " 72") + ScoreEntry("12-21-1993", "Zoe Late", " 65"));
    const std::string sent = ShowBoard("L\r");
    const size_t leagueClear = sent.find("\x1b[2J", sent.find("Fairway Roll - Leader Board"));
    ASSERT_NE(leagueClear, std::string::npos);
    const size_t afterLeague = sent.find("\x1b[2J", sent.find("League Board", leagueClear));
    const std::vector<std::string> league = ScreenAt(sent.substr(leagueClear, afterLeague - leagueClear));
    EXPECT_EQ(TrimmedRight(league[6]), "     Zoe Late                  Board 101                                65");
    EXPECT_EQ(TrimmedRight(league[7]), "     Cid?[2J                   Board 102                                70");
}

TEST_F(LeagueBoardScreen, EnterGoesOnWithoutTheLeagueBoard) {
    SetBoardAsideSource(LeagueBoardAside);
    const std::string sent = ShowBoard("\r");
    EXPECT_EQ(sent.find("Test League - League Board"), std::string::npos);
    EXPECT_TRUE(fake.keyboard.Empty());
}

}  // namespace
}  // namespace kestrel::testing
