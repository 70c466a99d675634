// SPDX-License-Identifier: GPL-2.0-or-later
#include <ostream>

#include "league/config.h"
#include "league/league_fixture.h"
#include "league/members.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

const std::string kFullSetup =
    "; Kestrel Golf in the Test League\n"
    "LEAGUE = Test League   ; as the coordinator spells it\n"
    "address=21:1/101\n"
    "  BbsName  =  The Nightjar BBS\n"
    "Members = lists/members.txt\n"
    "Outbound = /var/spool/binkd/outbound\n"
    "Inbound = ../inbound\n"
    "SecretKey = league.key\n"
    "Bulletin = /bbs/bull/LEAGUE\n";

TEST(LeagueSetup, NamesCommentsAndPaths) {
    std::vector<std::string> problems;
    const LeagueConfig config = ParseLeagueConfig(kFullSetup, "/bbs/doors/golf", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(config.league, "Test League");
    EXPECT_EQ(config.address, Node(101));
    EXPECT_EQ(config.bbsName, "The Nightjar BBS");
    EXPECT_EQ(config.members, "/bbs/doors/golf/lists/members.txt");
    EXPECT_EQ(config.outbound, "/var/spool/binkd/outbound");
    EXPECT_EQ(config.inbound, "/bbs/doors/inbound");
    EXPECT_EQ(config.secretKey, "/bbs/doors/golf/league.key");
    EXPECT_EQ(config.bulletin, "/bbs/bull/LEAGUE");
    EXPECT_FALSE(config.hub.has_value());
    EXPECT_EQ(config.doorDirectory, "/bbs/doors/golf");
}

struct SetupCase {
    const char* name;
    std::string extra;    // added to the full set-up
    std::string removed;  // a line taken out of it
    std::string problem;  // "" when the set-up is usable
};
void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.name; }

class LeagueSetups : public ::testing::TestWithParam<SetupCase> {};

TEST_P(LeagueSetups, TellWhatCannotBeUsed) {
    std::string text = kFullSetup + GetParam().extra;
    if (!GetParam().removed.empty()) text.erase(text.find(GetParam().removed), GetParam().removed.size());
    std::vector<std::string> problems;
    const LeagueConfig config = ParseLeagueConfig(text, "/door", problems);
    if (GetParam().problem.empty()) {
        EXPECT_TRUE(problems.empty()) << problems.front();
        return;
    }
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0], GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeagueSetups,
    ::testing::Values(SetupCase{"hub", "hub = 21:1/100\n", "", ""},
                      SetupCase{"blank and comment lines", "\n   \n;; Hub = x\n", "", ""},
                      SetupCase{"bad hub", "Hub = 21/100\n", "",
                                "line 10: Hub = \"21/100\" is not an address zone:net/node"},
                      SetupCase{"point address", "Address = 21:1/101.1\n", "address=21:1/101\n",
                                "line 9: Address = \"21:1/101.1\" is not an address zone:net/node"},
                      SetupCase{"no equals sign", "Bulletin /x\n", "", "line 10: no \"Name = value\""},
                      SetupCase{"unknown name", "Colour = red\n", "", "line 10: unknown name \"Colour\""},
                      SetupCase{"empty value", "Hub =\n", "", "line 10: Hub has no value"},
                      SetupCase{"missing inbound", "", "Inbound = ../inbound\n", "Inbound is missing"}),
    CaseNames());

TEST(LeagueSetup, AHubIsOptional) {
    std::vector<std::string> problems;
    const LeagueConfig config = ParseLeagueConfig(kFullSetup + "Hub = 21:1/100\n", "/door", problems);
    ASSERT_TRUE(config.hub.has_value());
    EXPECT_EQ(*config.hub, Node(100));
}

const std::string kKey102 = std::string(64, 'a');
const std::string kKey103 = std::string(32, '0') + std::string(32, 'F');

TEST(LeagueMembers, DamagedLinesAreToldAndSkipped) {
    const std::string list =
        "; members of the Test League\n"
        "\n"
        "21:1/103 " +
        kKey103 +
        " Board 103\n"
        "21:1/102\t" +
        kKey102 +
        "   Board   One-Oh-Two  \r\n"
        "21:1/104 " +
        kKey102 +
        "\n"
        "21:1/105 abc Board 105\n"
        "21/106 " +
        kKey102 +
        " Board 106\n"
        "21:1/102 " +
        kKey103 +
        " Board 102 again\n"
        "   ; an indented comment\n";
    std::vector<std::string> problems;
    const std::vector<LeagueMember> members = ParseMemberList(list, problems);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].address, Node(102));
    EXPECT_EQ(members[0].bbsName, "Board   One-Oh-Two");
    EXPECT_EQ(PublicKeyText(members[0].key), kKey102);
    EXPECT_EQ(members[1].address, Node(103));
    EXPECT_EQ(PublicKeyText(members[1].key), std::string(32, '0') + std::string(32, 'f'));
    const std::vector<std::string> told = {
        "line 5 left out: no BBS name after the key: \"21:1/104 " + kKey102.substr(0, 51) + "...\"",
        "line 6 left out: no public key of 64 hex digits after the address: \"21:1/105 abc Board 105\"",
        "line 7 left out: no address zone:net/node first: \"21/106 " + kKey102.substr(0, 53) + "...\"",
        "line 8 left out: a second line for the address: \"21:1/102 " + kKey103.substr(0, 51) + "...\"",
    };
    EXPECT_EQ(problems, told);
    EXPECT_EQ(FindMember(members, Node(104)), nullptr);
    EXPECT_EQ(FindMember(members, Node(103)), &members[1]);
}

}  // namespace
}  // namespace kestrel::testing
