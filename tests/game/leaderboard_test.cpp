// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/quoted_items.h"
#include "game/play/leader_board_screen.h"
#include "game/records/board_order.h"
#include "game/records/bulletins.h"
#include "game/records/playlog.h"
#include "game/records/score_file.h"
#include "platform/files/line_readers.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>

#include "core/session_state.h"
#include "screen/output/display.h"
#include "game/state/game_state.h"
#include "platform/screen/console.h"
#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/file_size_limit.h"
#include "support/input_helpers.h"

namespace kestrel::testing {
namespace {

const std::string kToday = "12-21-1993";

// One score-file entry as the file stores it.
std::string Entry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

class LeaderBoardTest : public WaitingDoorTest {
protected:
    void SetUp() override {
        WaitingDoorTest::SetUp();
        ResetGame();
        Session().UserName = "Ann Walker";
        Game().BulletinPath = "BLT5";
    }

    void FinishRound(const std::string& scoreText) {
        Game().RoundScoreText = scoreText;
        RecordFinishedRound();
    }

    std::vector<std::string> BoardNames() const {
        std::vector<std::string> names;
        for (const BoardEntry& e : Game().Board) names.push_back(e.BoardName);
        return names;
    }

    // Whether the board the door shows holds the caller's own entry.
    static bool CallerOnBoard() {
        const std::vector<BoardEntry>& board = Game().Board;
        return std::any_of(board.begin(), board.end(),
                           [](const BoardEntry& e) { return e.BoardName == Session().UserName; });
    }

    // Shows the board to an ANSI caller; Enter answers the prompt.
    std::string ShowBoardToCaller() {
        UseRemoteAnsiCaller();
        fake.keyboard.Type("\r");
        ShowLeaderBoard();
        return fake.line.Take();
    }
};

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
    Session().UserName = c.player;
    LoadLeaderBoard();
    FinishRound(c.round);
    EXPECT_EQ(ReadFile("KESTRL.SCR"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptPlaceTest,
    ::testing::Values(KeptPlaceCase{"kept place, a round of 131", Entry("00-00-0000", "Ann", " 99"), "Ann", "131",
                                    Entry(kToday, "Ann", "131")},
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
    Session().UserName = "Cy";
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
    EXPECT_EQ(Game().BoardEntryCount, 3);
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
    EXPECT_EQ(Game().BoardEntryCount, 1);
}

TEST_F(LeaderBoardTest, NamesMatchExactlyIncludingCase) {
    WriteFile("KESTRL.SCR", Entry(kToday, "ann walker", " 60") + Entry(kToday, "Ann Walker ", " 60"));
    LoadLeaderBoard();
    EXPECT_FALSE(CallerOnBoard());
    FinishRound(" 90");
    EXPECT_EQ(Game().BoardEntryCount, 3);
}

TEST_F(LeaderBoardTest, TheBoardHasNoFixedLimit) {
    std::string file;
    for (int k = 1; k <= 45; ++k) file += Entry(kToday, "Player " + std::to_string(k), " 80");
    WriteFile("KESTRL.SCR", file);
    LoadLeaderBoard();
    ASSERT_EQ(Game().BoardEntryCount, 45);
    FinishRound(" 70");
    EXPECT_EQ(ReadFile("KESTRL.SCR"), file + Entry(kToday, "Ann Walker", " 70"));

    Session().UserName = "Player 47";
    LoadLeaderBoard();
    EXPECT_EQ(Game().BoardEntryCount, 46);
    FinishRound(" 71");
    LoadLeaderBoard();
    EXPECT_EQ(Game().BoardEntryCount, 47);
    ShowBoardToCaller();
    EXPECT_EQ(Game().Board[0].BoardName, "Ann Walker");
    EXPECT_EQ(Game().Board[1].BoardName, "Player 47");
}

TEST_F(LeaderBoardTest, OtherNodesEntryIsKept) {
    WriteFile("KESTRL.SCR", Entry(kToday, "Bob", " 81"));
    LoadLeaderBoard();  // this node's round start
    const GameState thisNode = Game();

    Session().UserName = "Cy";  // another node finishes first
    ResetGame();
    LoadLeaderBoard();
    FinishRound(" 66");

    Session().UserName = "Ann Walker";
    Game() = thisNode;
    FinishRound(" 75");
    EXPECT_EQ(ReadFile("KESTRL.SCR"),
              Entry(kToday, "Bob", " 81") + Entry(kToday, "Cy", " 66") + Entry(kToday, "Ann Walker", " 75"));
}

struct SortCase {
    std::vector<std::pair<const char*, const char*>> entries;  // name, score in file order
    std::vector<std::string> shown;
};

// The entries as name and score in file order: "A 72, B 72, C 70".
std::string SortCaseText(const SortCase& c) {
    std::string text;
    for (const auto& [name, score] : c.entries) text += std::string(text.empty() ? "" : ", ") + name + score;
    return text;
}

void PrintTo(const SortCase& c, std::ostream* out) { *out << SortCaseText(c); }

class SortTest : public LeaderBoardTest, public ::testing::WithParamInterface<SortCase> {};

// Each entry is exchanged with every later one that scores lower; equal
// scores therefore do not keep their file order.
TEST_P(SortTest, TheBoardShowsTheExchangeOrder) {
    std::string file;
    for (const auto& [name, score] : GetParam().entries) file += Entry(kToday, name, score);
    WriteFile("KESTRL.SCR", file);
    LoadLeaderBoard();
    ShowBoardToCaller();
    EXPECT_EQ(BoardNames(), GetParam().shown);
    EXPECT_EQ(ReadFile("KESTRL.SCR"), file);  // only the table is sorted
}

INSTANTIATE_TEST_SUITE_P(Orders, SortTest,
                         ::testing::Values(SortCase{{{"A", " 72"}, {"B", " 72"}, {"C", " 70"}}, {"C", "B", "A"}},
                                           SortCase{{{"A", " 80"}, {"B", " 75"}, {"C", " 80"}, {"D", " 75"}},
                                                    {"B", "D", "C", "A"}},
                                           SortCase{{{"A", " 100"}, {"B", " 72"}, {"C", " 99"}}, {"B", "C", "A"}},
                                           SortCase{{{"A", " 70"}, {"B", " 71"}, {"C", " 72"}}, {"A", "B", "C"}}),
                         CaseNames());

// The exchange sort run over the whole board, every pass to the end.
std::vector<BoardEntry> FullExchangeSort(std::vector<BoardEntry> board) {
    const auto value = [](const BoardEntry& e) { return std::stol(e.BoardScore); };
    for (size_t i = 0; i < board.size(); ++i) {
        for (size_t j = i; j < board.size(); ++j) {
            if (value(board[i]) > value(board[j])) std::swap(board[i], board[j]);
        }
    }
    return board;
}

struct RandomBoardCase {
    const char* name;
    int players;
    int distinctScores;  // few of them: many ties
    unsigned seed;
};

void PrintTo(const RandomBoardCase& c, std::ostream* os) { *os << c.name; }

class RandomBoardTest : public LeaderBoardTest, public ::testing::WithParamInterface<RandomBoardCase> {
protected:
    struct Shown {
        std::string line;
        std::string ansiBulletin;
        std::string plainBulletin;
    };
    Shown ShowAndRead() {
        Shown shown;
        shown.line = ShowBoardToCaller();
        shown.ansiBulletin = ReadFile("BLT5G");
        shown.plainBulletin = ReadFile("BLT5");
        return shown;
    }
};

// Only the first fifteen places are put in order; the screen and both
// bulletins are the bytes the sort over the whole board gives.
TEST_P(RandomBoardTest, MatchSort) {
    const RandomBoardCase& c = GetParam();
    std::mt19937 random(c.seed);
    std::string file;
    for (int k = 1; k <= c.players; ++k) {
        const int score = 95 + static_cast<int>(random() % static_cast<unsigned>(c.distinctScores));
        file += Entry(kToday, "Player " + std::to_string(k), " " + std::to_string(score));
    }
    WriteFile("KESTRL.SCR", file);
    LoadLeaderBoard();
    const std::vector<BoardEntry> loaded = Game().Board;
    const Shown partial = ShowAndRead();
    const std::vector<BoardEntry> afterShow = Game().Board;

    std::vector<BoardEntry> best = FullExchangeSort(loaded);
    best.resize(std::min<size_t>(best.size(), 15));
    Game().Board = best;  // already in order: showing it sorts nothing
    const Shown whole = ShowAndRead();

    EXPECT_EQ(partial.line, whole.line);
    EXPECT_EQ(partial.ansiBulletin, whole.ansiBulletin);
    EXPECT_EQ(partial.plainBulletin, whole.plainBulletin);
    // Every entry is still on the board, the fifteen best in front.
    ASSERT_EQ(afterShow.size(), loaded.size());
    const auto names = [](std::vector<BoardEntry> entries) {
        std::vector<std::string> out;
        for (const BoardEntry& e : entries) out.push_back(e.BoardName);
        return out;
    };
    std::vector<std::string> front = names(afterShow);
    front.resize(best.size());
    EXPECT_EQ(front, names(best));
    std::vector<std::string> all = names(afterShow);
    std::vector<std::string> expectedAll = names(loaded);
    std::sort(all.begin(), all.end());
    std::sort(expectedAll.begin(), expectedAll.end());
    EXPECT_EQ(all, expectedAll);
}

// A round recorded on the board writes the bulletins from the entries that
// can take the fifteen places alone; they and the board shown after the
// round are the bytes the sort over the whole file gives, ties and all.
TEST_P(RandomBoardTest, RecordMatch) {
    const RandomBoardCase& c = GetParam();
    std::mt19937 random(c.seed);
    const auto score = [&] { return 95 + static_cast<int>(random() % static_cast<unsigned>(c.distinctScores)); };
    std::string file;
    for (int k = 1; k <= c.players; ++k) file += Entry(kToday, "Player " + std::to_string(k), NumberText(score()));
    WriteFile("KESTRL.SCR", file);
    for (const std::string& player : {std::string("Newcomer"), "Player " + std::to_string(c.players / 2 + 1)}) {
        SCOPED_TRACE(player);
        Session().UserName = player;
        FinishRound(NumberText(score()));
        const Shown recorded = {ShowBoardToCaller(), ReadFile("BLT5G"), ReadFile("BLT5")};

        LoadLeaderBoard();
        std::vector<BoardEntry> best = FullExchangeSort(Game().Board);
        best.resize(std::min<size_t>(best.size(), 15));
        WriteBulletinsOf(best);
        Game().Board = best;
        const std::string line = ShowBoardToCaller();
        EXPECT_EQ(recorded.ansiBulletin, ReadFile("BLT5G"));
        EXPECT_EQ(recorded.plainBulletin, ReadFile("BLT5"));
        EXPECT_EQ(recorded.line, line);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, RandomBoardTest,
                         ::testing::Values(RandomBoardCase{"FifteenPlayers", 15, 3, 1},
                                           RandomBoardCase{"SixteenPlayersAllTied", 16, 1, 2},
                                           RandomBoardCase{"FortyPlayersThreeScores", 40, 3, 3},
                                           RandomBoardCase{"FiveHundredPlayersTwentyScores", 500, 20, 4},
                                           RandomBoardCase{"ThreeThousandMixedDigits", 3000, 12, 5}),
                         [](const ::testing::TestParamInfo<RandomBoardCase>& tested) {
                             return std::string(tested.param.name);
                         });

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

        Session().UserName = "Newcomer";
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
            Session().UserName = "Tricky";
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
    EXPECT_EQ(Game().BoardEntryCount, static_cast<int>(c.names.size()));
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
    EXPECT_EQ(Game().BoardEntryCount, 0);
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
        Session().UserName = "Bob";
        CreateScoreFile();
        Session().UserName = name;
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

TEST(DelimitedItems, QuotedAndBareItemsSplitAtCommasOutsideQuotes) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> good = {
        {"\"12-21-1993\",\"Smith, John\",1", {"12-21-1993", "Smith, John", "1"}},
        {" \"a\"\"b\" , 2 ", {"a\"b", "2"}},
        {"\"x\"r\"n\"", {"x\r\n"}},
        {"plain", {"plain"}},
        {"\"\"", {""}},
        {"a,", {"a", ""}},
    };
    std::vector<std::string> items;
    for (const auto& [line, expected] : good) {
        EXPECT_TRUE(ReadDelimitedItems(line, items)) << line;
        EXPECT_EQ(items, expected) << line;
    }
    for (const std::string bad : {"\"open", "\"a\" b", "a\"b", "\"a\"\"", "\"a\",\"b"}) {
        EXPECT_FALSE(ReadDelimitedItems(bad, items)) << bad;
    }
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// A drop file's name with a screen clear, a window title and a cursor move
// into the sysop's status row.
const std::string kEscapingName = "Eve\x1b[2J\x1b]0;owned\x07\x1b[24;1HFAKE STATUS 999 MIN\x7f";
const std::string kEscapingNameShown = "Eve?[2J?]0;owned??[24;1HFAKE STATUS 999 MIN?";

TEST_F(LeaderBoardTest, ControlCharsShownVisibly) {
    Session().UserName = kEscapingName;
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
    EXPECT_EQ(Game().BoardEntryCount, 2);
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
