// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/board_order.h"

#include "game/records/leader_board_fixture.h"

namespace kestrel::testing {
namespace {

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
        Session().Caller.UserName = player;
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

}  // namespace
}  // namespace kestrel::testing
