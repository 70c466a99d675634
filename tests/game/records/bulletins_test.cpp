// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/bulletins.h"

#include "game/records/leader_board_fixture.h"

namespace kestrel::testing {
namespace {

// Another node records its rounds while this caller looks at the board:
// the bulletins written after the caller's Enter hold the file as it is
// then, not the board this node loaded.
TEST_F(LeaderBoardTest, BulletinsHoldTheScoreFileAsItStandsWhenWritten) {
    WriteFile("KESTRL.SCR", Entry("00-00-0000", "Bob", " 99") + Entry(kToday, "Cy", " 80"));
    LoadLeaderBoard();
    FinishRound(" 77");
    UseRemoteAnsiCaller();
    fake.keyboard.Type("\r");
    const auto otherNode = [&] {
        WriteFile("KESTRL.SCR",
                  Entry(kToday, "Bob", " 72") + Entry(kToday, "Cy", " 75") + Entry(kToday, "Ann Walker", " 77"));
    };
    otherNode();  // between this node's update and the caller's Enter
    ShowLeaderBoard();
    const std::string plain = ReadFile("BLT5");
    const std::string line = Blanks(16) + "Bob" + Blanks(17) + Blanks(25) + " 72\r\n" + Blanks(16) + "Cy" + Blanks(18) +
                             Blanks(25) + " 75\r\n" + Blanks(16) + "Ann Walker" + Blanks(10) + Blanks(25) + " 77\r\n";
    EXPECT_NE(plain.find(line), std::string::npos) << plain;
    EXPECT_NE(ReadFile("BLT5G").find("Bob" + Blanks(17) + Blanks(25) + "\x1b[50;36m 72\r\n"), std::string::npos);
}

// A node whose caller skips the board still brings the bulletins up to date
// with its round.
TEST_F(LeaderBoardTest, ARecordedRoundWritesTheBulletins) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();
    FinishRound(" 70");
    const std::string plain = ReadFile("BLT5");
    EXPECT_LT(plain.find("Ann Walker" + Blanks(10) + Blanks(25) + " 70\r\n"),
              plain.find("Bob" + Blanks(17) + Blanks(25) + " 81\r\n"))
        << plain;
}

TEST_F(LeaderBoardTest, BothBulletinsAreWrittenByteForByte) {
    const std::string longName = "Maximilian Fitzgerald-Orr";
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81") + Entry(kToday, longName, " 69") + Entry(kToday, "Cy", " 100"));
    WriteFile("BLT5", "an older, longer bulletin that must not survive anywhere in the new one\r\n");
    LoadLeaderBoard();
    ShowBoardToCaller();

    const std::string esc = "\x1b";
    const std::string rule = "__________________________________________________";
    std::string ansi = "\r\n" + Blanks(35) + esc + "[0;35;1mKESTREL GOLF\r\n" + Blanks(33) + esc +
                       "[50;36mLeader Board\r\n" + Blanks(15) + esc + "[0;37m" + rule + "\r\n\r\n";
    std::string plain = "\r\n" + Blanks(35) + "KESTREL GOLF\r\n" + Blanks(33) + "Leader Board\r\n" + Blanks(15) + rule +
                        "\r\n\r\n";
    // A name longer than its column of 20 takes from the blanks after it:
    // every score stands in the same column.
    const std::vector<std::pair<std::string, std::string>> lines = {{longName + Blanks(20), " 69"},
                                                                    {"Bob" + Blanks(42), " 81"},
                                                                    {"Cy" + Blanks(43), " 100"}};
    for (const auto& [name, score] : lines) {
        ansi += Blanks(16) + esc + "[0;35;1m" + name + esc + "[50;36m" + score + "\r\n";
        plain += Blanks(16) + name + score + "\r\n";
    }
    for (int k = 0; k < 12; ++k) {
        ansi += Blanks(16) + esc + "[0;35;1m" + Blanks(20) + Blanks(25) + esc + "[50;36m\r\n";
        plain += Blanks(16) + Blanks(20) + Blanks(25) + "\r\n";
    }
    ansi += "\r\n";
    plain += "\r\n";
    EXPECT_EQ(ReadFile("BLT5G"), ansi);
    EXPECT_EQ(ReadFile("BLT5"), plain);
    EXPECT_EQ(Game().Board[0].BoardName, longName);  // names are padded only in the bulletins
    EXPECT_EQ(Game().Board[1].BoardName, "Bob");
}

// The page beside the bulletins lists the plain bulletin's rows in its
// order: a long name cut where the bulletin cuts it, markup as text, code
// page 437 as UTF-8.
TEST_F(LeaderBoardTest, ThePageHasThePlainBulletinsRows) {
    const std::string longName(50, 'L');
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81") + Entry(kToday, "<b>Jos\x82</b>", " 69") +
                                Entry(kToday, longName, " 75") + Entry("00-00-0000", "Kept", " 99"));
    LoadLeaderBoard();
    ShowBoardToCaller();

    const std::string plain = ReadFile("BLT5");
    const std::string cutName = std::string(44, 'L') + "  75\r\n";
    EXPECT_LT(plain.find("<b>Jos\x82</b>"), plain.find(cutName));
    EXPECT_LT(plain.find(cutName), plain.find("Bob"));
    const std::string page = ReadFile("BLT5.html");
    const std::string rows =
        "<tbody>\n"
        "<tr><td class=\"c0\">&lt;b&gt;Jos\xC3\xA9&lt;/b&gt;</td><td class=\"c1\"> 69</td></tr>\n"
        "<tr><td class=\"c0\">" +
        std::string(44, 'L') +
        "</td><td class=\"c1\"> 75</td></tr>\n"
        "<tr><td class=\"c0\">Bob</td><td class=\"c1\"> 81</td></tr>\n"
        "</tbody>\n";
    EXPECT_NE(page.find(rows), std::string::npos) << page;
    EXPECT_NE(page.find("<h2>Leader Board</h2>\n"), std::string::npos) << page;
}

// A page that cannot be written whole leaves the old one as it was and no
// part of the new one; the bulletins beside it are written.
TEST_F(LeaderBoardTest, APageNotWrittenWholeKeepsTheOldOne) {
    // Fifteen long names: the page takes more room than the bulletins.
    std::string scores;
    for (char k = 'a'; k < 'a' + 15; ++k) scores += Entry(kToday, std::string(40, k), " 81");
    WriteFile("KESTRL.SCR", scores);
    WriteFile("BLT5.html", "the old page\n");
    LoadLeaderBoard();
    {
        FileSizeLimit limit(2000);
        ShowBoardToCaller();
    }
    EXPECT_EQ(ReadFile("BLT5.html"), "the old page\n");
    EXPECT_NE(ReadFile("BLT5").find(std::string(40, 'o')), std::string::npos);
    EXPECT_NE(ReadFile("BLT5G").find(std::string(40, 'o')), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string().rfind(".kestrel-", 0), 0u) << entry.path();
    }
    const std::string notes = ReadFile("PORTCO.ERR");
    EXPECT_NE(notes.find((dir / "BLT5.html").string()), std::string::npos) << notes;
    EXPECT_NE(notes.find("; the bulletin is not updated\r\n"), std::string::npos) << notes;
    EXPECT_EQ(notes.find((dir / "BLT5G").string()), std::string::npos) << notes;
}

struct PathCase {
    const char* bulletinPath;
    const char* plainFile;  // relative to the working directory
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << Spelled(c.bulletinPath); }

class BulletinPathTest : public LeaderBoardTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(BulletinPathTest, InTheDirectory) {
    std::filesystem::create_directories(dir / "pcb" / "gen");
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    Game().BulletinPath = GetParam().bulletinPath;
    LoadLeaderBoard();
    ShowBoardToCaller();
    const std::string plain = GetParam().plainFile;
    EXPECT_NE(ReadFile(plain).find("Bob"), std::string::npos);
    EXPECT_EQ(ReadFile(plain + "G").find(std::string(1, '\x1b')), 2u + 35u);
    EXPECT_NE(ReadFile(plain + ".html").find("<td class=\"c0\">Bob</td>"), std::string::npos);
    EXPECT_EQ(std::filesystem::current_path(), dir);
    EXPECT_FALSE(std::filesystem::exists(dir / "PORTCO.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Paths, BulletinPathTest,
                         ::testing::Values(PathCase{"pcb\\gen\\BLT5", "pcb/gen/BLT5"},
                                           PathCase{"pcb/gen/BLT5", "pcb/gen/BLT5"},
                                           PathCase{"PCB\\Gen\\BLT5", "pcb/gen/BLT5"},
                                           PathCase{"pcb/gen\\BLT5", "pcb/gen/BLT5"}, PathCase{"BLT5", "BLT5"},
                                           PathCase{"  BLT5  ", "BLT5"}),
                         CaseNames());

TEST_F(LeaderBoardTest, AnAbsoluteBulletinPathIsUsedAsIs) {
    std::filesystem::create_directories(dir / "gen");
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    Game().BulletinPath = (dir / "gen").string() + "\\BLT7";
    LoadLeaderBoard();
    ShowBoardToCaller();
    EXPECT_NE(ReadFile("gen/BLT7").find("Bob"), std::string::npos);
    EXPECT_NE(ReadFile("gen/BLT7G").find("Bob"), std::string::npos);
}

TEST_F(LeaderBoardTest, MissingBulletinDirNoted) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    Game().BulletinPath = "nowhere\\BLT5";
    LoadLeaderBoard();
    FinishRound(" 70");
    const std::string scores = ReadFile("KESTRL.SCR");
    const int status = RunUntilEnd([&] { ShowBoardToCaller(); });
    EXPECT_EQ(status, -1);  // returned: the session goes on
    const std::string where = (dir / "nowhere/BLT5G").string();
    const std::string why = where + " failed: No such file or directory; the bulletin is not updated";
    EXPECT_EQ(ReadFile("PORTCO.ERR"),
              "Kestrel Golf: creating a temporary file beside " + why + "\r\n" +
                  "Kestrel Golf: creating a temporary file beside " + (dir / "nowhere/BLT5").string() +
                  " failed: No such file or directory; the bulletin is not updated\r\n" +
                  "Kestrel Golf: creating a temporary file beside " + (dir / "nowhere/BLT5.html").string() +
                  " failed: No such file or directory; the bulletin is not updated\r\n");
    EXPECT_NE(ReadFile("KESTRL.ERR").find("creating a temporary file beside " + where), std::string::npos);
    EXPECT_NE(fake.errors.text.find(why), std::string::npos);
    EXPECT_EQ(ReadFile("KESTRL.SCR"), scores);
}

TEST_F(LeaderBoardTest, NoBulletinFileNameWritesNoBulletin) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    Game().BulletinPath = "";
    LoadLeaderBoard();
    ShowBoardToCaller();
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2u);  // the score file and its lock
}

}  // namespace
}  // namespace kestrel::testing
