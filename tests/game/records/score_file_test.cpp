// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/score_file.h"

#include "game/records/leader_board_fixture.h"

namespace kestrel::testing {
namespace {

TEST_F(LeaderBoardTest, FirstStartCreatesThePlayerAt99AndARoundReplacesIt) {
    CreateScoreFile();
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry("00-00-0000", "Ann Walker", " 99"));

    fake.clock.Set(1993, 12, 22, 9, 0, 0);
    LoadLeaderBoard();
    EXPECT_TRUE(CallerOnBoard());
    EXPECT_EQ(BoardNames(), std::vector<std::string>{"Ann Walker"});
    FinishRound(" 72");
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry("12-22-1993", "Ann Walker", " 72"));
}

// A score file whose end was cut short (a writer killed, a disk full, a
// hand edit): every whole entry still counts, the cut lines are kept as
// they stand, and the next new player's entry stands on lines of its own.
TEST_F(LeaderBoardTest, ACutEndCostsNoEntryAndSwallowsNoNewOne) {
    const std::string whole = Entry("01-02-1993", "Bob", " 81");
    for (const std::string& cut :
         {std::string("\"01-04-19"), std::string("\"01-04-1993\"\r\n"), std::string("\"01-04-1993\"\r\n\"Cy"),
          std::string("\"01-04-1993\"\r\n\"Cy\"\r\n\" 9"), std::string("\"01-04-1993\"\r\n\"Cy\"\r\n\" 90\"\r")}) {
        SCOPED_TRACE(cut);
        WriteFile("KESTRL.SCR", whole + cut);
        FinishRound(" 77");
        const std::string after = ReadFile("KESTRL.SCR");
        EXPECT_EQ(after.substr(0, whole.size() + cut.size()), whole + cut);
        LoadLeaderBoard();
        const std::vector<std::string> expected = cut.back() == '\r'
                                                      ? std::vector<std::string>{"Bob", "Cy", "Ann Walker"}
                                                      : std::vector<std::string>{"Bob", "Ann Walker"};
        EXPECT_EQ(BoardNames(), expected);
        EXPECT_NE(after.find(Entry(kToday, "Ann Walker", " 77")), std::string::npos) << after;
    }
}

TEST_F(LeaderBoardTest, CreateScoreFileKeepsAFileAnotherNodeJustMade) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 80"));
    CreateScoreFile();
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry(kToday, "Bob", " 80"));
}

// The place a new file keeps for its first player (dated 00-00-0000) is no
// round: the player's first round replaces it whatever it scores. Any
// dated entry was played, a first entry of " 99" too, and keeps its date.
struct KeptPlaceCase {
    const char* name;
    std::string before;
    const char* player;
    const char* round;
    std::string after;
};

void PrintTo(const KeptPlaceCase& c, std::ostream* out) { *out << c.name; }

class KeptPlaceTest : public LeaderBoardTest, public ::testing::WithParamInterface<KeptPlaceCase> {};

TEST_P(KeptPlaceTest, FirstRoundReplacesIt) {
    const KeptPlaceCase& c = GetParam();
    WriteFile("KESTRL.SCR", c.before);
    Session().Caller.UserName = c.player;
    LoadLeaderBoard();
    FinishRound(c.round);
    EXPECT_EQ(ReadFile("KESTRL.SCR"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptPlaceTest,
    ::testing::Values(KeptPlaceCase{"kept place, a round of 131", Entry("00-00-0000", "Ann", " 99"), "Ann", "131",
                                    Entry(kToday, "Ann", " 131")},
                      KeptPlaceCase{"a played first 99, a round of 131",
                                    Entry("03-04-1995", "Ann", " 99") + Entry("03-05-1995", "Bob", " 81"), "Ann", "131",
                                    Entry("03-04-1995", "Ann", " 99") + Entry("03-05-1995", "Bob", " 81")},
                      KeptPlaceCase{"a played first 99, another player's round",
                                    Entry("03-04-1995", "Ann", " 99") + Entry("03-05-1995", "Bob", " 81"), "Bob", " 70",
                                    Entry("03-04-1995", "Ann", " 99") + Entry(kToday, "Bob", " 70")},
                      KeptPlaceCase{"a played first 99 the player improves", Entry("03-04-1995", "Ann", " 99"), "Ann",
                                    " 98", Entry(kToday, "Ann", " 98")},
                      KeptPlaceCase{"a 99 after the first entry was played",
                                    Entry("03-05-1995", "Bob", " 81") + Entry("03-04-1995", "Ann", " 99"), "Ann", "131",
                                    Entry("03-05-1995", "Bob", " 81") + Entry("03-04-1995", "Ann", " 99")},
                      KeptPlaceCase{"an earlier first entry the player improved", Entry("03-04-1995", "Ann", " 85"),
                                    "Ann", " 99", Entry("03-04-1995", "Ann", " 85")}),
    CaseNames());

// No board, no bulletin shows a score nobody played.
TEST_F(LeaderBoardTest, AKeptPlaceIsNeitherShownNorInTheBulletins) {
    WriteFile("KESTRL.SCR", Entry("00-00-0000", "Ann", " 99") + Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();
    const std::string sent = ShowBoardToCaller();
    EXPECT_EQ(sent.find("Ann"), std::string::npos);
    EXPECT_EQ(sent.find(" 99"), std::string::npos);
    EXPECT_NE(sent.find("Bob"), std::string::npos);
    for (const char* bulletin : {"BLT5", "BLT5G", "BLT5.html"}) {
        EXPECT_EQ(ReadFile(bulletin).find("Ann"), std::string::npos) << bulletin;
        EXPECT_NE(ReadFile(bulletin).find("Bob"), std::string::npos) << bulletin;
    }
}

// A first entry of " 99" under a real date is a round somebody played: it
// is on the board and in the bulletins before and after another player's
// round, and the file keeps its date.
TEST_F(LeaderBoardTest, APlayedFirstRoundOf99IsShownAndKeepsItsDate) {
    WriteFile("KESTRL.SCR", Entry("03-04-1995", "Ann", " 99") + Entry("03-05-1995", "Bob", " 81"));
    LoadLeaderBoard();
    const std::string before = ShowBoardToCaller();
    EXPECT_NE(before.find("Ann"), std::string::npos);
    Session().Caller.UserName = "Cy";
    FinishRound(" 90");
    EXPECT_EQ(ReadFile("KESTRL.SCR"),
              Entry("03-04-1995", "Ann", " 99") + Entry("03-05-1995", "Bob", " 81") + Entry(kToday, "Cy", " 90"));
    const std::string after = ShowBoardToCaller();
    EXPECT_NE(after.find("Ann"), std::string::npos);
    for (const char* bulletin : {"BLT5", "BLT5G", "BLT5.html"}) {
        const std::string text = ReadFile(bulletin);
        EXPECT_NE(text.find("Ann"), std::string::npos) << bulletin;
        EXPECT_LT(text.find("Cy"), text.find("Ann")) << bulletin;
    }
}

struct ScoreCase {
    const char* stored;
    const char* round;
    const char* kept;
    bool redated;
};

void PrintTo(const ScoreCase& c, std::ostream* out) { *out << "stored" << c.stored << " round" << c.round; }

class ScoreUpdateTest : public LeaderBoardTest, public ::testing::WithParamInterface<ScoreCase> {};

// Scores compare by value: a three-digit round is worse than any two-digit one.
TEST_P(ScoreUpdateTest, AnEntryOnlyEverImproves) {
    const ScoreCase& c = GetParam();
    WriteFile("KESTRL.SCR", Entry("01-02-1993", "Bob", " 81") + Entry("01-02-1993", "Ann Walker", c.stored));
    LoadLeaderBoard();
    FinishRound(c.round);
    EXPECT_EQ(ReadFile("KESTRL.SCR"),
              Entry("01-02-1993", "Bob", " 81") + Entry(c.redated ? kToday : "01-02-1993", "Ann Walker", c.kept));
}

INSTANTIATE_TEST_SUITE_P(Scores, ScoreUpdateTest,
                         ::testing::Values(ScoreCase{" 70", " 75", " 70", false}, ScoreCase{" 70", " 68", " 68", true},
                                           ScoreCase{" 70", " 70", " 70", false},
                                           ScoreCase{" 72", " 100", " 72", false},
                                           ScoreCase{" 100", " 99", " 99", true},
                                           ScoreCase{" 105", " 101", " 101", true},
                                           ScoreCase{" 9", " 10", " 9", false}),
                         CaseNames());

TEST_F(LeaderBoardTest, ANewPlayerIsAddedAtTheEndOfTheFile) {
    const std::string before = Entry("01-02-1993", "Bob", " 81") + Entry("01-03-1993", "Cy", " 64");
    WriteFile("KESTRL.SCR", before);
    LoadLeaderBoard();
    EXPECT_FALSE(CallerOnBoard());
    FinishRound(" 77");
    EXPECT_EQ(ReadFile("KESTRL.SCR"), before + Entry(kToday, "Ann Walker", " 77"));
    EXPECT_EQ(Game().Board.size(), 3u);
    EXPECT_TRUE(CallerOnBoard());
}

TEST_F(LeaderBoardTest, LoadShowsTheFileAsItIsNow) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Ann Walker", " 81"));
    LoadLeaderBoard();
    EXPECT_TRUE(CallerOnBoard());
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();
    EXPECT_FALSE(CallerOnBoard());
    EXPECT_EQ(BoardNames(), std::vector<std::string>{"Bob"});
    EXPECT_EQ(Game().Board.size(), 1u);
}

TEST_F(LeaderBoardTest, NamesMatchExactlyIncludingCase) {
    WriteFile("KESTRL.SCR", Entry(kToday, "ann walker", " 60") + Entry(kToday, "Ann Walker ", " 60"));
    LoadLeaderBoard();
    EXPECT_FALSE(CallerOnBoard());
    FinishRound(" 90");
    EXPECT_EQ(Game().Board.size(), 3u);
}

TEST_F(LeaderBoardTest, TheBoardHasNoFixedLimit) {
    std::string file;
    for (int k = 1; k <= 45; ++k) file += Entry(kToday, "Player " + std::to_string(k), " 80");
    WriteFile("KESTRL.SCR", file);
    LoadLeaderBoard();
    ASSERT_EQ(Game().Board.size(), 45u);
    FinishRound(" 70");
    EXPECT_EQ(ReadFile("KESTRL.SCR"), file + Entry(kToday, "Ann Walker", " 70"));

    Session().Caller.UserName = "Player 47";
    LoadLeaderBoard();
    EXPECT_EQ(Game().Board.size(), 46u);
    FinishRound(" 71");
    LoadLeaderBoard();
    EXPECT_EQ(Game().Board.size(), 47u);
    ShowBoardToCaller();
    EXPECT_EQ(Game().Board[0].BoardName, "Ann Walker");
    EXPECT_EQ(Game().Board[1].BoardName, "Player 47");
}

TEST_F(LeaderBoardTest, OtherNodesEntryIsKept) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();  // this node's round start
    const GameState thisNode = Game();

    Session().Caller.UserName = "Cy";  // another node finishes first
    ResetGame();
    LoadLeaderBoard();
    FinishRound(" 66");

    Session().Caller.UserName = "Ann Walker";
    Game() = thisNode;
    FinishRound(" 75");
    EXPECT_EQ(ReadFile("KESTRL.SCR"),
              Entry(kToday, "Bob", " 81") + Entry(kToday, "Cy", " 66") + Entry(kToday, "Ann Walker", " 75"));
}

// The score file read line by line as a text file is read: an entry is
// three lines of one item each (a date, a name, a score), anything else a
// damaged line that is passed over.
std::vector<BoardEntry> EntriesLineByLine(const std::string& text) {
    std::vector<std::string> lines;
    auto reader = LineReader::FromText(text);
    for (std::string line; reader->ReadLine(line);) {
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    }
    const auto item = [](const std::string& line, std::string& out) {
        std::vector<std::string> items;
        if (!ReadDelimitedItems(line, items) || items.size() != 1) return false;
        out = items[0];
        return true;
    };
    std::vector<BoardEntry> entries;
    for (size_t i = 0; i < lines.size();) {
        BoardEntry e;
        long value = 0;
        if (i + 2 < lines.size() && item(lines[i], e.BoardDate) && IsDateText(e.BoardDate) &&
            item(lines[i + 1], e.BoardName) && item(lines[i + 2], e.BoardScore) && ScoreValue(e.BoardScore, value)) {
            entries.push_back(e);
            i += 3;
        } else {
            ++i;
        }
    }
    return entries;
}

// Score files of every shape a line can take (as written, other line ends,
// blanks, escapes, broken lines), larger than the buffer a record reads
// them through: the round start and the record find the entries that
// reading line by line finds, and the record's bulletins are the board's.
TEST_F(LeaderBoardTest, AnyScoreFileReadsAsLineByLine) {
    const std::string pieces[] = {"\"01-02-1993\"\r\n\"P\"\r\n\" 7\"\r\n",
                                  "\"01-02-1993\"\n\"P\"\n\" 8\"\n",
                                  "\"01-02-1993\"\r\"P\"\r\" 9\"\r",
                                  "  \"01-02-1993\"  \r\n\"P\" \r\n \" 70\"\r\n",
                                  "\"01-02-1993\"\r\n\"a\"\"b\"\"P\"\r\n\" 71\"\r\n",
                                  "\"00-00-0000\"\r\n\"P\"\r\n\" 99\"\r\n",
                                  "\r\n",
                                  "   \r\n",
                                  "garbage\r\n",
                                  "\"01-02-1993\"\r\n",
                                  "\"P\"\r\n",
                                  "\" 60\"\r\n",
                                  "\"unclosed\r\n",
                                  "\"01-02-1993\",\"x\"\r\n",
                                  "72\r\n",
                                  "\"1-2-1993\"\r\n",
                                  "\"\"r\"\r\n",
                                  "\r",
                                  "\n"};
    std::mt19937 random(11);
    for (int file = 0; file < 3; ++file) {
        SCOPED_TRACE(file);
        std::string text;
        int n = 0;
        while (text.size() < 1100000) {
            // Mostly entries as written, so that the damaged lines (each one
            // noted) stay few.
            std::string piece = random() % 40 != 0 ? pieces[0] : pieces[random() % std::size(pieces)];
            for (size_t at = piece.find('P'); at != std::string::npos; at = piece.find('P', at + 1)) {
                const std::string name = "N" + std::to_string(n++);
                piece.replace(at, 1, name);
                at += name.size() - 1;
            }
            text += piece;
        }
        WriteFile("KESTRL.SCR", text);
        const std::vector<BoardEntry> expected = EntriesLineByLine(text);
        const auto same = [](const std::vector<BoardEntry>& a, const std::vector<BoardEntry>& b) {
            if (a.size() != b.size()) return false;
            for (size_t k = 0; k < a.size(); ++k) {
                if (a[k].BoardDate != b[k].BoardDate || a[k].BoardName != b[k].BoardName ||
                    a[k].BoardScore != b[k].BoardScore) {
                    return false;
                }
            }
            return true;
        };
        LoadLeaderBoard();
        EXPECT_TRUE(same(Game().Board, expected)) << Game().Board.size() << " entries against " << expected.size();

        Session().Caller.UserName = "Newcomer";
        FinishRound(" 65");
        const std::string recorded = ReadFile("BLT5");
        std::vector<BoardEntry> board = expected;
        board.push_back({kToday, "Newcomer", " 65"});
        WriteBulletinsOf(board);
        EXPECT_EQ(recorded, ReadFile("BLT5"));
        LoadLeaderBoard();
        EXPECT_TRUE(same(Game().Board, board));
    }
}

// A record reads the score file through a buffer of FileWindow's size: an
// entry that the buffer's end cuts anywhere, whatever its line ends, is
// found and improved as if the file had been read whole.
TEST_F(LeaderBoardTest, AnEntryCutByTheReadBufferIsRecorded) {
    const std::string pieces[] = {"\"01-02-1993\"\r\n\"Tricky\"\r\n\" 70\"\r\n",
                                  "\"01-02-1993\"\n\"Tricky\"\n\" 70\"\n", "\"01-02-1993\"\r\"Tricky\"\r\" 70\"\r"};
    const std::string pad = Entry("01-01-1993", "Padding", " 80");
    for (const std::string& piece : pieces) {
        for (size_t cut = 0; cut <= piece.size(); ++cut) {
            SCOPED_TRACE(std::to_string(cut) + " bytes into " + piece);
            const size_t pieceAt = FileWindow::kDefaultBytes - cut;
            std::string text;
            size_t padded = 2;  // the two after the piece
            for (; text.size() + pad.size() + 3 <= pieceAt; ++padded) text += pad;
            text += std::string(pieceAt - text.size() - 2, ' ') + "\r\n";
            text += piece + pad + pad;
            WriteFile("KESTRL.SCR", text);
            Session().Caller.UserName = "Tricky";
            FinishRound(" 65");
            LoadLeaderBoard();
            const std::vector<BoardEntry>& board = Game().Board;
            const auto count = [&](const char* date, const char* name, const char* score) {
                return std::count_if(board.begin(), board.end(), [&](const BoardEntry& e) {
                    return e.BoardDate == date && e.BoardName == name && e.BoardScore == score;
                });
            };
            const size_t pads = static_cast<size_t>(count("01-01-1993", "Padding", " 80"));
            ASSERT_EQ(board.size(), pads + 1);
            EXPECT_EQ(pads, padded);
            EXPECT_EQ(count(kToday.c_str(), "Tricky", " 65"), 1);
            EXPECT_NE(ReadFile("BLT5").find("Tricky"), std::string::npos);
        }
    }
}

struct DamageCase {
    const char* what;
    std::string file;
    std::vector<std::string> names;
    std::vector<int> skippedLines;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.what; }

class DamagedScoreFileTest : public LeaderBoardTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedScoreFileTest, Kept) {
    const DamageCase& c = GetParam();
    WriteFile("KESTRL.SCR", c.file);
    LoadLeaderBoard();
    EXPECT_EQ(BoardNames(), c.names);
    EXPECT_EQ(Game().Board.size(), c.names.size());
    const std::string log = ReadFile("KESTRL.ERR");
    for (int line : c.skippedLines) {
        EXPECT_NE(log.find("12-21-1993 13:05:09 Kestrel Golf: kept damaged line " + std::to_string(line) +
                           " of KESTRL.SCR as it stands (unused): "),
                  std::string::npos)
            << "line " << line << " in: " << log;
    }
    size_t notes = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++notes;
    EXPECT_EQ(notes, c.skippedLines.size());

    // The next update keeps every good entry, and every damaged line as it
    // stood.
    const std::string before = c.file;
    FinishRound(" 70");
    std::vector<std::string> expected = c.names;
    expected.push_back("Ann Walker");
    EXPECT_EQ(BoardNames(), expected);
    const std::string after = ReadFile("KESTRL.SCR");
    auto reader = LineReader::FromText(before);
    std::vector<std::string> all;
    for (std::string line; reader->ReadLine(line);) all.push_back(line);
    for (int line : c.skippedLines) {
        const std::string& kept = all[static_cast<size_t>(line - 1)];
        EXPECT_NE(after.find(kept + "\r\n"), std::string::npos) << "line " << line << " lost: " << after;
    }
}

const std::string kBob = Entry(kToday, "Bob", " 81");
const std::string kCy = Entry(kToday, "Cy", " 64");

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedScoreFileTest,
    ::testing::Values(
        DamageCase{"empty", "", {}, {}}, DamageCase{"blank lines only", "\r\n  \r\n", {}, {}},
        DamageCase{"missing name line", kBob + "\"12-21-1993\"\r\n\" 77\"\r\n" + kCy, {"Bob", "Cy"}, {4, 5}},
        DamageCase{"score not a number", kBob + Entry(kToday, "Dee", "abc") + kCy, {"Bob", "Cy"}, {4, 5, 6}},
        DamageCase{"unclosed quote", kBob + "\"12-21-1993\"\r\n\"Dee\r\n\" 70\"\r\n" + kCy, {"Bob", "Cy"}, {4, 5, 6}},
        DamageCase{"text after the quote", "\"12-21-1993\"\r\n\"Dee\" x\r\n\" 70\"\r\n" + kCy, {"Cy"}, {1, 2, 3}},
        DamageCase{"binary garbage", kBob + std::string("\x01\xff\x00zz", 5) + "\r\n" + kCy, {"Bob", "Cy"}, {4}},
        DamageCase{"cut off at the end", kBob + "\"12-21-1993\"\r\n\"Dee\"", {"Bob"}, {4, 5}},
        DamageCase{"line feeds alone and a blank line", "\"12-21-1993\"\n\"Bob\"\n\n\" 81\"\n", {"Bob"}, {}},
        DamageCase{"bare items", "12-21-1993\r\nBob\r\n 81\r\n", {"Bob"}, {}}),
    CaseNames());

TEST_F(LeaderBoardTest, AMissingScoreFileAtRoundStartIsAnEmptyBoard) {
    LoadLeaderBoard();
    EXPECT_EQ(Game().Board.size(), 0u);
    FinishRound(" 88");
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry(kToday, "Ann Walker", " 88"));
}

TEST_F(LeaderBoardTest, AnUnreadableScoreFileIsAFileError) {
    std::filesystem::create_directory(dir / "KESTRL.SCR");
    EXPECT_EQ(RunUntilEnd([] { LoadLeaderBoard(); }), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("ERROR #  75 "), std::string::npos);
}

// Names that would break a quoted record if written as they are.
const std::vector<std::string> kHostileNames = {"Bob \"The Hammer\" Smith",
                                                "Smith, John",
                                                "\"",
                                                "\"\"",
                                                "ends with\"",
                                                "a\"r",
                                                "a\"n\"",
                                                "Line\r\nBreak",
                                                "\n",
                                                "x\"\r\n\"01-01-1990\"\r\n\"Evil\"\r\n\" 1",
                                                "  padded  ",
                                                ""};

TEST_F(LeaderBoardTest, HostileNamesReadBackAsTheSameName) {
    for (const std::string& name : kHostileNames) {
        SCOPED_TRACE(::testing::PrintToString(name));
        std::filesystem::remove(dir / "KESTRL.SCR");
        Session().Caller.UserName = "Bob";
        CreateScoreFile();
        Session().Caller.UserName = name;
        ResetGame();
        LoadLeaderBoard();
        FinishRound(" 75");
        FinishRound(" 70");

        ResetGame();
        LoadLeaderBoard();
        ASSERT_EQ(BoardNames(), (std::vector<std::string>{"Bob", name}));
        EXPECT_EQ(Game().Board[1].BoardScore, " 70");
        EXPECT_TRUE(CallerOnBoard());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR"));
}

}  // namespace
}  // namespace kestrel::testing
