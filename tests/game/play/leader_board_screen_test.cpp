// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/leader_board_screen.h"

#include "game/records/leader_board_fixture.h"

namespace kestrel::testing {
namespace {

// The caller's screen as it stands when the board waits for Enter (the
// bytes up to the screen clear that follows the key).
std::vector<std::string> ScreenBeforeLastClear(const std::string& bytes) {
    const size_t lastClear = bytes.rfind("\x1b[2J");
    LocalConsole screen;
    screen.Write(bytes.substr(0, lastClear));
    std::vector<std::string> rows(24);
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) rows[row] += static_cast<char>(screen.ReadCell(row, col).ch);
    }
    return rows;
}

TEST_F(LeaderBoardTest, TheScreenListsTheFifteenBestUnderTheHeading) {
    const std::string longName = "Maximilian Fitzgerald-Orr";  // 25 characters
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81") + Entry(kToday, longName, " 69") + Entry(kToday, "Cy", " 100"));
    LoadLeaderBoard();
    const auto rows = ScreenBeforeLastClear(ShowBoardToCaller());

    EXPECT_EQ(rows[2].substr(1, 78), Blanks(26) + "Fairway Roll - Leader Board" + Blanks(25));
    EXPECT_EQ(rows[3].substr(1, 78), Blanks(18) + "Player" + Blanks(28) + "Score" + Blanks(21));
    const auto entryRow = [](const std::string& name, const std::string& score) {
        std::string row = Blanks(19) + name;
        row.resize(54, ' ');
        row += score;
        row.resize(80, ' ');
        return row;
    };
    EXPECT_EQ(rows[6], entryRow(longName, " 69"));
    EXPECT_EQ(rows[7], entryRow("Bob", " 81"));
    EXPECT_EQ(rows[8], entryRow("Cy", " 100"));
    for (int row = 9; row <= 20; ++row) EXPECT_EQ(rows[row], Blanks(80)) << "row " << row;
}

// A drop file's name with a screen clear, a window title and a cursor move
// into the sysop's status row.
const std::string kEscapingName = "Eve\x1b[2J\x1b]0;owned\x07\x1b[24;1HFAKE STATUS 999 MIN\x7f";
const std::string kEscapingNameShown = "Eve?[2J?]0;owned??[24;1HFAKE STATUS 999 MIN?";

TEST_F(LeaderBoardTest, ControlCharsShownVisibly) {
    Session().Caller.UserName = kEscapingName;
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();
    FinishRound(" 75");
    const std::string sent = ShowBoardToCaller();
    EXPECT_EQ(sent.find("\x1b[24;1H"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b]0;"), std::string::npos);
    EXPECT_NE(sent.find(kEscapingNameShown.substr(0, 34)), std::string::npos) << "as far as the name column goes";
    for (const char* bulletin : {"BLT5", "BLT5G"}) {
        const std::string text = ReadFile(bulletin);
        EXPECT_NE(text.find(kEscapingNameShown), std::string::npos) << bulletin;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << bulletin;
        EXPECT_EQ(text.find("\x1b[2J"), std::string::npos) << bulletin;
    }
    // The score file keeps the name itself, so the next round finds the entry.
    EXPECT_NE(ReadFile("KESTRL.SCR").find(kEscapingName), std::string::npos);
    ResetGame();
    LoadLeaderBoard();
    EXPECT_TRUE(CallerOnBoard());
    FinishRound(" 70");
    EXPECT_EQ(Game().Board.size(), 2u);
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// However long the drop file's name, the board screen and both bulletins
// keep their columns: the name is cut before the score's place, and only
// that much of it is sent or written.
TEST_F(LeaderBoardTest, AnOverlongNameKeepsToItsColumns) {
    const std::string hugeName = std::string(200000, 'N');
    WriteFile("KESTRL.SCR", Entry(kToday, hugeName, " 69") + Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();
    const std::string sent = ShowBoardToCaller();
    EXPECT_LT(sent.size(), 8000u);
    const auto rows = ScreenBeforeLastClear(sent);
    EXPECT_EQ(rows[6], Blanks(19) + std::string(34, 'N') + Blanks(1) + " 69" + Blanks(23));
    EXPECT_EQ(rows[7], Blanks(19) + "Bob" + Blanks(32) + " 81" + Blanks(23));
    const std::string esc = "\x1b";
    EXPECT_NE(ReadFile("BLT5").find("\r\n" + Blanks(16) + std::string(44, 'N') + " " + " 69\r\n"), std::string::npos);
    EXPECT_NE(ReadFile("BLT5G").find(esc + "[0;35;1m" + std::string(44, 'N') + " " + esc + "[50;36m 69\r\n"),
              std::string::npos);
    EXPECT_LT(ReadFile("BLT5").size(), 3000u);
    EXPECT_EQ(Game().Board[0].BoardName, hugeName) << "the board keeps the whole name";
}

}  // namespace
}  // namespace kestrel::testing
