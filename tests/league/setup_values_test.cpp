// SPDX-License-Identifier: GPL-2.0-or-later
// The values of KESTRL.LEA: a ';' inside a value is the value's own, a
// comment starts at the start of a line or after a blank, and a name given
// twice is told rather than one of the two taken.
#include <ostream>

#include "league/config.h"
#include "league/league_fixture.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

const std::string kSetup =
    "League = Test League\n"
    "Address = 21:1/101\n"
    "Members = members.txt\n"
    "Outbound = out\n"
    "Inbound = in\n"
    "SecretKey = league.key\n"
    "Bulletin = LEAGUE\n";

struct ValueCase {
    const char* name;
    std::string line;     // the BbsName line, after the others
    std::string bbsName;  // what it sets, or
    std::string problem;  // the first problem told
};
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class LeagueSetupValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(LeagueSetupValues, BbsName) {
    std::vector<std::string> problems;
    const LeagueConfig config = ParseLeagueConfig(kSetup + GetParam().line, "/door", problems);
    if (GetParam().problem.empty()) {
        EXPECT_EQ(problems, std::vector<std::string>{});
        EXPECT_EQ(config.bbsName, GetParam().bbsName);
    } else {
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems[0], GetParam().problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeagueSetupValues,
    ::testing::Values(
        ValueCase{"semicolon inside", "BbsName = Joe's; Place\n", "Joe's; Place", ""},
        ValueCase{"semicolons inside", "BbsName = A;B;C\n", "A;B;C", ""},
        ValueCase{"comment after a blank", "BbsName = Joe's ; the sysop's own\n", "Joe's", ""},
        ValueCase{"comment after a tab", "BbsName = Joe's\t;x\n", "Joe's", ""},
        ValueCase{"both", "BbsName = Joe's; Place   ; as on the sign\n", "Joe's; Place", ""},
        ValueCase{"only a comment after the sign", "BbsName = ; none\n", "", "line 8: BbsName has no value"},
        ValueCase{"given twice", "BbsName = Joe's\nbbsname = Joe's Place\n", "",
                  "line 9: BbsName is given a second time (first on line 8)"},
        ValueCase{"twice, the first unusable", "BbsName =\nBbsName = Joe's\n", "", "line 8: BbsName has no value"}),
    CaseNames());

// Every name of the file is held to the one rule: a second Hub or Address
// is told too, naming both lines.
TEST(LeagueSetupTwice, EveryNameIsToldOnce) {
    std::vector<std::string> problems;
    ParseLeagueConfig(kSetup + "BbsName = Joe's\nHub = 21:1/100\nADDRESS = 21:1/102\nHub = 21:1/103\n", "/door",
                      problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"line 10: Address is given a second time (first on line 2)",
                                                  "line 11: Hub is given a second time (first on line 9)"}));
}

}  // namespace
}  // namespace kestrel::testing
