// SPDX-License-Identifier: GPL-2.0-or-later
// What a league run tells cron: exit status 0 only when every part of the
// job was done (taken in, sent, removed, the bulletins written), and lines
// on standard output only for what was done.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>

#include "league/commands.h"
#include "league/league_fixture.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

class LeagueRunStatus;

struct StatusCase {
    const char* name;
    std::function<void(LeagueRunStatus&)> spoil;  // what goes wrong before the run
    int status;
    std::string out;  // standard output, "<dir>" standing for the test's directory
    std::string err;  // a line standard error must hold
};
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class LeagueRunStatus : public LeagueTest, public ::testing::WithParamInterface<StatusCase> {
public:
    void Remove(const std::string& name) { std::filesystem::remove_all(dir / name); }
    void Fifo(const std::string& name) { ASSERT_EQ(::mkfifo((dir / name).c_str(), 0660), 0); }
    // The set-up with one value changed.
    void Setup(const std::string& line, const std::string& replacement) {
        std::string text = ReadFile("KESTRL.LEA");
        text.replace(text.find(line), line.size(), replacement);
        WriteFile("KESTRL.LEA", text);
    }
    std::string Dir() const { return dir.string(); }
};

TEST_P(LeagueRunStatus, TellsWhatWasDone) {
    WriteFile("KESTRL.SCR", "\"12-20-1993\"\r\n\"Ann Walker\"\r\n\" 72\"\r\n");
    if (GetParam().spoil) GetParam().spoil(*this);
    CommandOutput output;
    EXPECT_EQ(RunLeagueExchange("KESTRL.LEA", output), GetParam().status) << output.err;
    std::string out = GetParam().out;
    for (size_t at = out.find("<dir>"); at != std::string::npos; at = out.find("<dir>")) out.replace(at, 5, Dir());
    EXPECT_EQ(output.out, out);
    EXPECT_NE(output.err.find(GetParam().err), std::string::npos) << output.err;
}

const std::string kTaken = "League Test League: took in 0 packets, refused 0";
const std::string kBoard = "League board written to <dir>/LEAGUE, <dir>/LEAGUE.html and <dir>/LEAGUEG.\n";

INSTANTIATE_TEST_SUITE_P(
    Table, LeagueRunStatus,
    ::testing::Values(
        StatusCase{"all done", nullptr, 0, kTaken + "; standings sent to 2 members.\n" + kBoard, ""},
        StatusCase{"no inbound", [](LeagueRunStatus& run) { run.Remove("in"); }, 1,
                   "League Test League: standings sent to 2 members.\n" + kBoard, "cannot read the inbound "},
        StatusCase{"no outbound", [](LeagueRunStatus& run) { run.Remove("out"); }, 1, kTaken + ".\n" + kBoard,
                   "/out is no directory"},
        StatusCase{"no score file",
                   [](LeagueRunStatus& run) {
                       run.Remove("KESTRL.SCR");
                       std::filesystem::create_directory(run.Dir() + "/KESTRL.SCR");
                   },
                   1, kTaken + ".\n" + kBoard, "; the standings are not sent\n"},
        StatusCase{"FIFO flow file", [](LeagueRunStatus& run) { run.Fifo("out/00010066.flo"); }, 1,
                   kTaken + "; standings sent to 1 member.\n" + kBoard, "it is a FIFO, not a regular file\n"},
        StatusCase{"no bulletin dir",
                   [](LeagueRunStatus& run) { run.Setup("Bulletin = LEAGUE", "Bulletin = nowhere/LEAGUE"); }, 1,
                   kTaken + "; standings sent to 2 members.\n", "cannot write the league bulletin "},
        StatusCase{"no mailer dirs",
                   [](LeagueRunStatus& run) {
                       run.Remove("in");
                       run.Remove("out");
                   },
                   1, kBoard, "cannot read the inbound "}),
    CaseNames());

}  // namespace
}  // namespace kestrel::testing
