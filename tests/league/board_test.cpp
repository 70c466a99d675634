// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/board.h"

#include "league/league_fixture.h"

namespace kestrel::testing {
namespace {

// Local games are all played by "SysOp": equal rounds on several BBSes.
const std::map<int, std::vector<LeagueRound>> kRoundsOf = {
    {101, {{72, "12-20-1993", "SysOp"}, {75, "12-19-1993", "Ann"}}},
    {102, {{72, "12-20-1993", "SysOp"}, {70, "12-18-1993", "Cid"}}},
    {103, {{72, "12-20-1993", "SysOp"}, {75, "12-19-1993", "Ann"}}},
};

// The board as the member at node sees it: its own rounds from its score
// file, the others' from its state, and its set-up's BbsName.
std::string BoardOn(int node, const LeagueConfig& base, const std::vector<LeagueMember>& members,
                    const std::string& bbsName) {
    LeagueConfig config = base;
    config.address = Node(node);
    config.bbsName = bbsName;
    LeagueState state;
    for (const auto& [other, rounds] : kRoundsOf) {
        if (other != node) state.origins[Node(other)] = OriginStandings{4, rounds, {}};
    }
    return LeagueBulletins(config.league, LeagueBoard(config, members, state, kRoundsOf.at(node))).plain;
}

TEST_F(LeagueTest, EveryMemberShowsOneBoard) {
    const std::string first = BoardOn(101, config, members, "Board 101");
    EXPECT_NE(first.find("        SysOp                     Board 101                            72\r\n"
                         "        SysOp                     Board 102                            72\r\n"
                         "        SysOp                     Board 103                            72\r\n"),
              std::string::npos)
        << first;
    EXPECT_LT(first.find("Ann                       Board 101"), first.find("Ann                       Board 103"));
    EXPECT_EQ(BoardOn(102, config, members, "Board 102"), first);
    EXPECT_EQ(BoardOn(103, config, members, "Board 103"), first);
    // A BbsName that was edited without the member list shows the list's.
    EXPECT_EQ(BoardOn(103, config, members, "Board Three"), first);
}

TEST_F(LeagueTest, AnEditedBbsNameIsTold) {
    EXPECT_EQ(ListedNameOtherThanSetup(config, members), "");
    config.bbsName = "Board One";
    EXPECT_EQ(ListedNameOtherThanSetup(config, members), "Board 101");
}

// Rounds read back from the state are looked at only when the board needs
// them, yet the board is the one the rounds give, whatever their order in
// the file, and the state is written back as it was read.
TEST_F(LeagueTest, RoundsReadBackGiveTheSameBoard) {
    const std::string text =
        "Kestrel-Golf-League-State: 1\n"
        "Sequence: 0\n"
        "Origin: 21:1/102 4\n"
        "Round: 75,12-19-1993,\"Ann\"\n"
        "Round: 70,12-18-1993,\"Cid\"\r\n"
        "Round: 0,13-45-1993,\"Nobody\"\n"
        "Round: 71,12-18-1993\n"
        "Origin: 21:1/103 9\n"
        "Round: 72,12-20-1993,\"SysOp\"";
    std::vector<std::string> problems;
    const LeagueState read = ParseLeagueState(text, problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(LeagueStateText(read), text + "\n");
    LeagueState parsed;
    parsed.origins[Node(102)] = OriginStandings{4, {{70, "12-18-1993", "Cid"}, {75, "12-19-1993", "Ann"}}, {}};
    parsed.origins[Node(103)] = OriginStandings{9, {{72, "12-20-1993", "SysOp"}}, {}};
    const std::vector<LeagueRound> own = {{71, "12-18-1993", "Bob"}};
    EXPECT_EQ(LeagueBulletins(config.league, LeagueBoard(config, members, read, own)).plain,
              LeagueBulletins(config.league, LeagueBoard(config, members, parsed, own)).plain);
}

}  // namespace
}  // namespace kestrel::testing
