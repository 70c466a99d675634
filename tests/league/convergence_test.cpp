// SPDX-License-Identifier: GPL-2.0-or-later
// Members that play, run and exchange in a random order, seeded so that
// every run of the test is the same: packets are delivered late, twice or
// not at all, a member joins late, another loses its state, the clocks are
// put back. Once the mailers deliver again and a day passes, every member
// shows the same board, made of everyone's standings as they are.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>

#include "league/board.h"
#include "league/commands.h"
#include "league/league_fixture.h"
#include "league/league_time.h"
#include "game/records/score_file.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

struct ConvergenceCase {
    const char* name;
    unsigned seed;
    bool throughHub;  // 21:1/101 is the hub
};
void PrintTo(const ConvergenceCase& c, std::ostream* out) { *out << c.name; }

constexpr int kFirstNode = 101;
constexpr int kLastNode = 104;  // joins late
constexpr int kSteps = 24;
const char* const kPlayers[] = {"SysOp", "Ann Walker", "Cid", "Dot"};

class LeagueConvergence : public LeagueTest, public ::testing::WithParamInterface<ConvergenceCase> {
protected:
    fs::path Door(int node) const { return dir / ("m" + std::to_string(node)); }

    void WriteIn(int node, const std::string& name, const std::string& text) const {
        WriteFile("m" + std::to_string(node) + "/" + name, text);
    }

    void Join(int node) {
        fs::create_directories(Door(node) / "in");
        fs::create_directories(Door(node) / "out");
        WriteIn(node, "league.key", KeyOfNode(node)->FileText());
        fs::permissions(Door(node) / "league.key", fs::perms::owner_read | fs::perms::owner_write);
        WriteIn(node, "KESTRL.SCR", "");
        WriteIn(node, "KESTRL.LEA",
                "League = Test League\nAddress = 21:1/" + std::to_string(node) + "\nBbsName = Board " +
                    std::to_string(node) + "\nMembers = members.txt\nOutbound = out\nInbound = in\n" +
                    "SecretKey = league.key\nBulletin = LEAGUE\n" + (GetParam().throughHub ? "Hub = 21:1/101\n" : ""));
        joined_.push_back(node);
        std::string list;
        for (int member : joined_) {
            list += MemberLine(Node(member), KeyOfNode(member)->Public(), "Board " + std::to_string(member)) + "\n";
        }
        for (int member : joined_) WriteIn(member, "members.txt", list);
    }

    void Play(int node) {
        // Few scores and days: many rounds are equal on several BBSes.
        std::uniform_int_distribution<int> score(68, 74), day(18, 20), player(0, 3);
        char date[16];
        std::snprintf(date, sizeof date, "12-%02d-1993", day(random_));
        const std::string entry = "\"" + std::string(date) + "\"\r\n\"" + kPlayers[player(random_)] + "\"\r\n\" " +
                                  std::to_string(score(random_)) + "\"\r\n";
        WriteIn(node, "KESTRL.SCR", ReadFile("m" + std::to_string(node) + "/KESTRL.SCR") + entry);
    }

    void Run(int node) {
        CommandOutput output;
        const int status = RunLeagueExchange((Door(node) / "KESTRL.LEA").string(), output);
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        EXPECT_EQ(status, 0) << node << ": " << output.err;
    }

    // The mailers: every queued packet is taken from its queue, then
    // delivered, delivered twice, held back for later or lost.
    void Mail(bool reliable) {
        std::uniform_int_distribution<int> fate(0, 9);
        for (int node : joined_) {
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(Door(node) / "out", error)) {
                if (!entry.is_regular_file() || entry.path().extension() != ".klp") continue;
                const std::string queue = entry.path().parent_path().filename().string();  // "21-1-<node>"
                const int destination = std::stoi(queue.substr(queue.rfind('-') + 1));
                Letter letter{destination, entry.path().filename().string(), ReadFile(fs::relative(entry.path(), dir))};
                const int chance = reliable ? 9 : fate(random_);
                if (chance == 0) continue;  // lost
                if (chance <= 2) late_.push_back(letter);
                if (chance != 1) Post(letter);
                if (chance == 3) late_.push_back(letter);
            }
            for (const auto& entry : fs::recursive_directory_iterator(Door(node) / "out", error)) {
                if (entry.is_regular_file()) pending_.push_back(entry.path());
            }
        }
        for (const fs::path& sent : pending_) fs::remove(sent);
        pending_.clear();
        std::shuffle(late_.begin(), late_.end(), random_);
        const size_t now = reliable ? late_.size() : late_.size() / 2;
        for (size_t k = 0; k < now; ++k) Post(late_[k]);
        late_.erase(late_.begin(), late_.begin() + static_cast<std::ptrdiff_t>(now));
    }

    void SetClock(int64_t seconds) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        ASSERT_EQ(std::sscanf(LocalSecondsText(seconds).c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour,
                              &minute, &second),
                  6);
        fake.clock.Set(year, month, day, hour, minute, second);
    }

    // The board every member must show: everyone's own standings.
    std::string ExpectedBoard() {
        std::vector<LeagueMember> all;
        std::vector<std::string> problems;
        all = ParseMemberList(ReadFile("m101/members.txt"), problems);
        LeagueConfig view = config;
        view.address = Node(kFirstNode);
        view.bbsName = "Board 101";
        LeagueState state;
        std::vector<LeagueRound> own;
        for (int node : joined_) {
            std::vector<BoardEntry> entries;
            EXPECT_EQ(::chdir(Door(node).c_str()), 0);
            EXPECT_FALSE(ReadScoreEntries(entries).Failed());
            EXPECT_EQ(::chdir(dir.c_str()), 0);
            if (node == kFirstNode) own = OwnRounds(entries);
            else state.origins[Node(node)] = OriginStandings{1, OwnRounds(entries), {}};
        }
        return LeagueBulletins(view.league, LeagueBoard(view, all, state, own)).plain;
    }

    std::mt19937 random_{GetParam().seed};
    std::vector<int> joined_;

private:
    struct Letter {
        int destination;
        std::string name;
        std::string bytes;
    };
    void Post(const Letter& letter) const {
        if (fs::exists(Door(letter.destination))) WriteIn(letter.destination, "in/" + letter.name, letter.bytes);
    }
    std::vector<Letter> late_;
    std::vector<fs::path> pending_;
};

TEST_P(LeagueConvergence, EndsInOneBoard) {
    for (int node = kFirstNode; node < kLastNode; ++node) Join(node);
    int64_t clock = ClockSeconds();
    std::uniform_int_distribution<int> percent(0, 99);
    for (int step = 0; step < kSteps; ++step) {
        if (step == kSteps / 2) Join(kLastNode);
        for (int node : joined_) {
            if (percent(random_) < 40) Play(node);
        }
        if (percent(random_) < 10) {
            // A member that lost its state.
            fs::remove(Door(joined_[static_cast<size_t>(percent(random_)) % joined_.size()]) / kLeagueStateFile);
        }
        // The clocks run on, and are sometimes put back an hour.
        clock += percent(random_) < 10 ? -3600 : 60 + percent(random_);
        SetClock(clock);
        std::vector<int> order = joined_;
        std::shuffle(order.begin(), order.end(), random_);
        for (int node : order) ASSERT_NO_FATAL_FAILURE(Run(node));
        Mail(false);
    }
    // The mailers deliver again; a day later every member has sent again.
    SetClock(clock + 2 * kSecondsPerDay);
    for (int exchange = 0; exchange < 3; ++exchange) {
        for (int node : joined_) ASSERT_NO_FATAL_FAILURE(Run(node));
        Mail(true);
    }
    for (int node : joined_) ASSERT_NO_FATAL_FAILURE(Run(node));

    const std::string expected = ExpectedBoard();
    for (int node : joined_) {
        EXPECT_EQ(ReadFile("m" + std::to_string(node) + "/LEAGUE"), expected) << node;
        EXPECT_EQ(ReadFile("m" + std::to_string(node) + "/LEAGUEG"), ReadFile("m101/LEAGUEG")) << node;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LeagueConvergence,
                         ::testing::Values(ConvergenceCase{"mesh 1", 1, false}, ConvergenceCase{"mesh 2", 2, false},
                                           ConvergenceCase{"mesh 3", 3, false}, ConvergenceCase{"mesh 4", 4, false},
                                           ConvergenceCase{"hub 1", 1, true}, ConvergenceCase{"hub 2", 2, true},
                                           ConvergenceCase{"hub 3", 3, true}, ConvergenceCase{"hub 4", 4, true}),
                         CaseNames());

}  // namespace
}  // namespace kestrel::testing
