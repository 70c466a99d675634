// SPDX-License-Identifier: GPL-2.0-or-later
// The league commands of the real (statically linked) binary: the key pair
// it makes signs what the other members check, a run over a small inbound
// says what it did, and the page it writes shows in a browser as it should.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "league/members.h"
#include "league/packet.h"
#include "support/browser_page.h"
#include "support/run_program.h"

namespace kestrel::testing {
namespace {

// Runs the door here with the arguments and reads both outputs.
ProgramRun RunDoor(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KESTREL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, std::filesystem::current_path(), 10000);
}

class LeagueCommands : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrel-league-e2e-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir / "door");
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "out");
        Write("door/KESTRL.LEA",
              "league = E2E League\nAddress = 21:1/101\nBbsName = Board 101\n"
              "Members = ../members.txt\nOutbound = ../out\nInbound = ../in\n"
              "SecretKey = league.key\nBulletin = LEAGUE\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir;
};

TEST_F(LeagueCommands, KeygenThenAnExchangeWithTheRealBinary) {
    const std::string setup = (dir / "door/KESTRL.LEA").string();
    const ProgramRun made = RunDoor({"--league-keygen", setup});
    ASSERT_EQ(made.status, 0) << made.err;
    struct stat info {};
    ASSERT_EQ(stat((dir / "door/league.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const ProgramRun again = RunDoor({"--league-keygen", setup});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, made.out);  // the same key's line

    // A second member, made here; its packet waits in the inbound.
    SigningKey other;
    ASSERT_TRUE(SigningKey::Generate(other));
    Write("members.txt", made.out + MemberLine({21, 1, 102}, other.Public(), "Board 102") + "\n");
    const LeaguePacket packet{"E2E League", {21, 1, 102}, 3, "2026-12-25 08:00:00", {{66, "12-24-2026", "Zed"}}, {}};
    Write("in/kg-21-1-102-3.klp", EncodePacket(packet, other));
    Write("in/00000066.pkt", "other mail");
    Write("door/KESTRL.SCR", "\"12-24-2026\"\r\n\"Ann\"\r\n\" 71\"\r\n");

    const ProgramRun run = RunDoor({"--league", setup});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "League E2E League: took in 1 packet, refused 0; standings sent to 1 member.");
    EXPECT_EQ(Read("in/00000066.pkt"), "other mail");
    EXPECT_FALSE(std::filesystem::exists(dir / "in/kg-21-1-102-3.klp"));
    const std::string bulletin = Read("door/LEAGUE");
    EXPECT_LT(bulletin.find("Zed"), bulletin.find("Ann"));

    // What it sent verifies with the key its member line gave.
    const std::string flow = Read("out/00010066.flo");
    ASSERT_EQ(flow.substr(0, 1), "^");
    const std::string sentPath = flow.substr(1, flow.size() - 2);
    const std::string sent = Read(std::filesystem::relative(sentPath, dir).string());
    const ReadPacketResult read = ReadPacket(sent);
    ASSERT_EQ(read.fault, PacketFault::None);
    std::vector<std::string> problems;
    const std::vector<LeagueMember> members = ParseMemberList(made.out, problems);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_TRUE(SignatureMatches(read.signedPart, read.signature, members[0].key));
    EXPECT_EQ(read.packet.rounds, (std::vector<LeagueRound>{{71, "12-24-2026", "Ann"}}));

    const ProgramRun status = RunDoor({"--league-status", setup});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out.substr(0, status.out.find('\n', status.out.find('\n') + 1) + 1),
              "21:1/101 Board 101: this BBS\n21:1/102 Board 102: last packet " +
                  status.out.substr(status.out.find("packet ") + 7, 19) +
                  "; lacks this BBS's latest standings; 0 refused since\n")
        << status.out;
}

// The page beside the league bulletins, as a real browser shows it: the
// plain bulletin's rows, and every name with markup in it as text.
TEST_F(LeagueCommands, ThePageInChromium) {
    const std::string setup = (dir / "door/KESTRL.LEA").string();
    const ProgramRun made = RunDoor({"--league-keygen", setup});
    ASSERT_EQ(made.status, 0) << made.err;
    SigningKey other;
    ASSERT_TRUE(SigningKey::Generate(other));
    Write("members.txt", made.out + MemberLine({21, 1, 102}, other.Public(), "Board <b>102</b>") + "\n");
    const LeaguePacket packet{"E2E League",
                              {21, 1, 102},
                              3,
                              "2026-12-25 08:00:00",
                              {{66, "12-24-2026", "R&amp;D"}, {90, "12-24-2026", "a<b>c"}},
                              {}};
    Write("in/kg-21-1-102-3.klp", EncodePacket(packet, other));
    const auto entry = [](const std::string& name, const std::string& score) {
        return "\"12-24-2026\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
    };
    Write("door/KESTRL.SCR",
          entry("<script>x()</script>", " 71") + entry("Jos\x82", " 75") + entry("<img src=x onerror=a()>", " 80"));
    const ProgramRun run = RunDoor({"--league", setup});
    ASSERT_EQ(run.status, 0) << run.err;

    const BrowserPage page = LoadInBrowser(dir / "door/LEAGUE.html");
    ASSERT_EQ(page.problem, "");
    const std::vector<std::string> shown = {"R&amp;D Board <b>102</b> 66", "<script>x()</script> Board 101 71",
                                            "Jos\xC3\xA9 Board 101 75", "<img src=x onerror=a()> Board 101 80",
                                            "a<b>c Board <b>102</b> 90"};
    EXPECT_EQ(page.rows, shown);
    EXPECT_EQ(page.rows, PlainBulletinRows(Read("door/LEAGUE"), 6));
    EXPECT_EQ(ForeignElements(page), std::vector<std::string>{});
    EXPECT_EQ(page.headings, (std::vector<std::string>{"KESTREL GOLF", "League Board - E2E League"}));
    EXPECT_EQ(page.title, "KESTREL GOLF - League Board - E2E League");
}

TEST_F(LeagueCommands, WithoutItsFileTheCommandSaysHowToUseIt) {
    for (const std::string command : {"--league", "--league-status"}) {
        const ProgramRun outcome = RunDoor({command});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "usage: kestrel-golf " + command + " KESTRL.LEA\n");
        EXPECT_EQ(outcome.out, "");
    }
}

}  // namespace
}  // namespace kestrel::testing
