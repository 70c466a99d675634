// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/commands.h"

#include <sys/stat.h>

#include "league/league_fixture.h"
#include "league/outbound.h"
#include "league/standings_store.h"
#include "platform/files/file_locks.h"

namespace kestrel::testing {
namespace {

std::string ScoreEntry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

class LeagueExchange : public LeagueTest {
protected:
    int Run() {
        output = CommandOutput{};
        return RunLeagueExchange("KESTRL.LEA", output);
    }
    std::vector<std::string> Queued(int node) const { return FilesIn("out/kestrel/21-1-" + std::to_string(node)); }
    // What the mailer does in a session: every queued file sent, the flow
    // files emptied.
    void MailerSent() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out")) {
            if (entry.is_regular_file()) std::filesystem::remove(entry.path());
        }
    }
    bool Told(const std::string& text) const { return output.out.find(text) != std::string::npos; }
    // A packet of the node that says what it holds.
    std::string DeliverHolding(int node, uint64_t sequence, std::vector<HeldSequence> held) {
        LeaguePacket packet = StandingsOf(node, sequence, {{70 + node % 10, "12-20-1993", "Cid"}});
        packet.held = std::move(held);
        return Deliver(SignedPacket(packet), packet);
    }
    uint64_t SequenceOf(const std::string& fileName) const {
        FtnAddress origin;
        uint64_t sequence = 0;
        EXPECT_TRUE(ParsePacketFileName(fileName, origin, sequence)) << fileName;
        return sequence;
    }
    CommandOutput output;
};

TEST_F(LeagueExchange, SendsTheStandingsOnlyWhenTheyChanged) {
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    const std::vector<std::string> first = Queued(102);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Queued(103), first);
    EXPECT_EQ(ReadFile("out/kestrel/21-1-102/" + first[0]), ReadFile("out/kestrel/21-1-103/" + first[0]));
    EXPECT_NE(ReadFile("out/00010066.flo").find("^" + (dir / "out/kestrel/21-1-102" / first[0]).string() + "\n"),
              std::string::npos);
    EXPECT_EQ(output.out.substr(0, 70), "League Test League: took in 0 packets, refused 0; standings sent to 2 ");
    // No busy flag and no file they were linked to are left behind.
    EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"00010066.flo", "00010067.flo", "kestrel"}));
    EXPECT_EQ(FilesIn("out/kestrel"), (std::vector<std::string>{"21-1-102", "21-1-103"}));

    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_EQ(Queued(102), first);

    WriteFile("KESTRL.SCR", ScoreEntry("12-21-1993", "Ann Walker", " 69"));
    ASSERT_EQ(Run(), 0) << output.err;
    // The new packet takes the unsent old one's place.
    const std::vector<std::string> second = Queued(102);
    ASSERT_EQ(second.size(), 1u);
    FtnAddress origin;
    uint64_t firstSequence = 0, secondSequence = 0;
    ASSERT_TRUE(ParsePacketFileName(first[0], origin, firstSequence));
    ASSERT_TRUE(ParsePacketFileName(second[0], origin, secondSequence));
    EXPECT_GT(secondSequence, firstSequence);
    EXPECT_EQ(ReadFile("out/00010066.flo"), "^" + (dir / "out/kestrel/21-1-102" / second[0]).string() + "\n");
}

// A member whose packet shows it lacks this BBS's standings as they are
// (one that joined late, lost its state, or lost a packet on the way) gets
// them again; one that holds them gets nothing.
TEST_F(LeagueExchange, AMemberThatLacksTheStandingsGetsThemAgain) {
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    const uint64_t first = SequenceOf(Queued(102).at(0));
    MailerSent();
    DeliverHolding(102, 5, {{Node(101), first}});
    DeliverHolding(103, 5, {{Node(101), first - 1}});
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("took in 2 packets, refused 0; standings sent to 1 member.")) << output.out;
    EXPECT_EQ(Queued(102), std::vector<std::string>{});
    ASSERT_EQ(Queued(103).size(), 1u);
    const std::string again = ReadFile("out/kestrel/21-1-103/" + Queued(103)[0]);
    EXPECT_NE(again.find("Round: 72,12-20-1993,\"Ann Walker\"\nHolds: 2\nHeld: 21:1/102 5\nHeld: 21:1/103 5\n"),
              std::string::npos)
        << again;
    // Shown once, answered once: the next run sends nothing more.
    MailerSent();
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("standings sent to 0 members.")) << output.out;
}

// Through a hub, a member answers what the hub's packets show it lacks;
// what another member lacks the hub passes on from what it kept.
TEST_F(LeagueExchange, ThroughAHubTheHubsPacketsTell) {
    WriteSetup("Hub = 21:1/103\n");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    MailerSent();
    DeliverHolding(102, 5, {});  // passed on by the hub: 102 holds nothing yet
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("standings sent to 0 members.")) << output.out;
    DeliverHolding(103, 5, {});  // the hub lost its state
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("standings sent to 1 member.")) << output.out;
    EXPECT_EQ(Queued(103).size(), 1u);
}

TEST_F(LeagueExchange, TheHubPassesOnWhatALateMemberLacks) {
    WriteSetup("Hub = 21:1/101\n");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    DeliverHolding(102, 5, {});
    ASSERT_EQ(Run(), 0) << output.err;
    MailerSent();
    DeliverHolding(103, 9, {});  // joins late: holds nothing
    ASSERT_EQ(Run(), 0) << output.err;
    const std::vector<std::string> queued = Queued(103);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1], "kg-21-1-102-5.klp");  // kept since it was passed on
    EXPECT_NE(ReadFile("out/kestrel/21-1-103/kg-21-1-102-5.klp").find("\nOrigin: 21:1/102\nSequence: 5\n"),
              std::string::npos);
}

// A member that lost its state learns its last sequence from what the
// others hold of it, and goes on from there: its packets are taken in.
TEST_F(LeagueExchange, ALostStateLearnsItsSequenceFromTheOthers) {
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    DeliverHolding(102, 5, {{Node(101), 900000000}});  // the clock had run ahead
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_EQ(Queued(102), std::vector<std::string>{"kg-21-1-101-900000001.klp"});
    EXPECT_EQ(Queued(103), std::vector<std::string>{"kg-21-1-101-900000001.klp"});
    EXPECT_TRUE(
        Told("\nThe members hold sequence 900000000 of this BBS, above the last it kept (KESTRL.LGS was "
             "lost or the clock put back): its packets go on from there.\n"))
        << output.out;
    // A held sequence no member may use is not believed.
    MailerSent();
    DeliverHolding(103, 6, {{Node(101), kMaxSequence + 1}});
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 70"));
    ASSERT_EQ(Run(), 0) << output.err;
    ASSERT_EQ(Queued(103).size(), 1u);
    EXPECT_EQ(SequenceOf(Queued(103)[0]), 900000002u);
}

// A packet of a member that lost its state is not newer than the last one
// taken in from it, and is refused; but the member is answered, and learns
// from the answer where to go on.
TEST_F(LeagueExchange, AnOldPacketThatLacksTheStandingsIsAnswered) {
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    DeliverHolding(102, 10, {});
    ASSERT_EQ(Run(), 0) << output.err;
    MailerSent();
    DeliverHolding(102, 4, {});
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("took in 0 packets, refused 1 (see KESTRL.ERR); standings sent to 1 member.")) << output.out;
    ASSERT_EQ(Queued(102).size(), 1u);
    EXPECT_NE(ReadFile("out/kestrel/21-1-102/" + Queued(102)[0]).find("Held: 21:1/102 10\n"), std::string::npos);
    EXPECT_EQ(Queued(103), std::vector<std::string>{});
}

// Standings not sent for a day are sent again: what was lost on the way
// reaches every member in the end.
TEST_F(LeagueExchange, UnchangedStandingsAreSentAgainAfterADay) {
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    MailerSent();
    fake.clock.Set(1993, 12, 22, 13, 5, 8);
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("standings sent to 0 members.")) << output.out;
    fake.clock.Set(1993, 12, 22, 13, 5, 9);
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_TRUE(Told("standings sent to 2 members.")) << output.out;
}

// What the sysop reads of each member: when it was last heard, whether it
// has this BBS's latest standings (by what its latest packet tells), and
// how many of its packets were refused since.
TEST_F(LeagueExchange, TheStatusTellsWhoIsSilent) {
    WriteFile("members.txt",
              ReadFile("members.txt") + MemberLine(Node(104), KeyOfNode(104)->Public(), "Board 104") + "\n");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    const uint64_t sent = SequenceOf(Queued(102).at(0));
    MailerSent();
    DeliverHolding(102, 5, {{Node(101), sent}});
    LeaguePacket older = StandingsOf(103, 5, {});
    older.version = 1;
    Deliver(SignedPacket(older), older);
    fake.clock.Set(1993, 12, 21, 14, 0, 0);
    ASSERT_EQ(Run(), 0) << output.err;
    DeliverHolding(103, 4, {});  // not newer: refused
    fake.clock.Set(1993, 12, 21, 15, 0, 0);
    ASSERT_EQ(Run(), 0) << output.err;

    CommandOutput status;
    EXPECT_EQ(RunLeagueStatus("KESTRL.LEA", status), 0) << status.err;
    EXPECT_EQ(status.out,
              "21:1/101 Board 101: this BBS\n"
              "21:1/102 Board 102: last packet 1993-12-21 14:00:00; has this BBS's latest standings; 0 refused since\n"
              "21:1/103 Board 103: last packet 1993-12-21 14:00:00; may lack this BBS's latest standings; 1 refused "
              "since\n"
              "21:1/104 Board 104: last packet never; may lack this BBS's latest standings; 0 refused since\n");
    EXPECT_EQ(status.err, "");
    CommandOutput missing;
    EXPECT_EQ(RunLeagueStatus("NOSUCH.LEA", missing), 1);
}

// The board shows this BBS under its member-list name, as every member
// does; a BbsName edited apart from the list is told.
TEST_F(LeagueExchange, AnEditedBbsNameIsToldAndTheListsShown) {
    WriteFile("KESTRL.LEA", Replace(ReadFile("KESTRL.LEA"), "BbsName = Board 101", "BbsName = The Nightjar"));
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_EQ(output.err,
              "kestrel-golf: BbsName \"The Nightjar\" is \"Board 101\" in the member list; the league board "
              "shows \"Board 101\", as every member does\n");
    EXPECT_NE(ReadFile("LEAGUE").find("Ann Walker                Board 101"), std::string::npos) << ReadFile("LEAGUE");
}

TEST_F(LeagueExchange, WithAHubOnlyTheHubIsSentTo) {
    WriteSetup("Hub = 21:1/103\n");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    ASSERT_EQ(Run(), 0) << output.err;
    EXPECT_EQ(Queued(102), std::vector<std::string>{});
    EXPECT_EQ(Queued(103).size(), 1u);
}

TEST_F(LeagueExchange, TheHubPassesAcceptedPacketsOnUnchanged) {
    WriteSetup("Hub = 21:1/101\n");
    const LeaguePacket packet = StandingsOf(102, 4, {{70, "12-20-1993", "Cid"}});
    const std::string bytes = SignedPacket(packet);
    const std::string name = Deliver(bytes, packet);
    ASSERT_EQ(Run(), 0) << output.err;
    // Not back to its origin; the hub's own standings go to both. Its first
    // sequence is the fake clock's seconds since 1970 (12-21-1993 13:05:09).
    EXPECT_EQ(Queued(102), std::vector<std::string>{"kg-21-1-101-756479109.klp"});
    EXPECT_EQ(Queued(103), (std::vector<std::string>{"kg-21-1-101-756479109.klp", name}));
    EXPECT_EQ(ReadFile("out/kestrel/21-1-103/" + name), bytes);
    EXPECT_EQ(FilesIn("in"), std::vector<std::string>{});
}

// Names from another BBS are cleaned as local names are: a control
// character cannot reach the caller's screen or a bulletin.
TEST_F(LeagueExchange, BulletinShowsBestAcrossMembers) {
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72") + ScoreEntry("12-19-1993", "Bob", " 80"));
    const LeaguePacket packet = StandingsOf(102, 4, {{70, "12-20-1993", "Cid\x1b[2J"}, {75, "12-18-1993", "Dot"}});
    Deliver(SignedPacket(packet), packet);
    ASSERT_EQ(Run(), 0) << output.err;
    const std::string expected =
        "\r\n"
        "                                 KESTREL GOLF\r\n"
        "                          League Board - Test League\r\n"
        "       __________________________________________________________________\r\n"
        "\r\n"
        "        Player                    BBS                               Score\r\n"
        "        Cid?[2J                   Board 102                            70\r\n"
        "        Ann Walker                Board 101                            72\r\n"
        "        Dot                       Board 102                            75\r\n"
        "        Bob                       Board 101                            80\r\n"
        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"  // the eleven empty places
        "\r\n";
    EXPECT_EQ(ReadFile("LEAGUE"), expected);
    const std::string ansi = ReadFile("LEAGUEG");
    EXPECT_NE(ansi.find("\x1b[0;35;1mCid?[2J                 "), std::string::npos);
    EXPECT_EQ(ansi.find("\x1b[2J"), std::string::npos);
}

// The page beside the league bulletins has the plain bulletin's rows, in
// its order, each text as that bulletin cuts and cleans it.
TEST_F(LeagueExchange, ThePageHasThePlainBulletinsRows) {
    WriteSetup("");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann & <Co>", " 72"));
    const LeaguePacket packet =
        StandingsOf(102, 4, {{70, "12-20-1993", "Cid\x1b[2J"}, {75, "12-18-1993", "Jos\x82 'Dot' of the long name"}});
    Deliver(SignedPacket(packet), packet);
    ASSERT_EQ(Run(), 0) << output.err;
    const std::string plain = ReadFile("LEAGUE");
    EXPECT_NE(plain.find("        Jos\x82 'Dot' of the long n  Board 102                            75\r\n"),
              std::string::npos)
        << plain;
    const std::string page = ReadFile("LEAGUE.html");
    EXPECT_NE(page.find(
                  "<tbody>\n"
                  "<tr><td class=\"c0\">Cid?[2J</td><td class=\"c1\">Board 102</td><td class=\"c2\">   70</td></tr>\n"
                  "<tr><td class=\"c0\">Ann &amp; &lt;Co&gt;</td><td class=\"c1\">Board 101</td>"
                  "<td class=\"c2\">   72</td></tr>\n"
                  "<tr><td class=\"c0\">Jos\xC3\xA9 &#39;Dot&#39; of the long n</td><td class=\"c1\">Board 102</td>"
                  "<td class=\"c2\">   75</td></tr>\n"
                  "</tbody>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h2>League Board - Test League</h2>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><th>Player</th><th>BBS</th><th>Score</th></tr>\n"), std::string::npos) << page;
}

// A page that cannot be written is told as a bulletin that cannot be; the
// bulletins beside it are written.
TEST_F(LeagueExchange, APageThatCannotBeWrittenIsTold) {
    std::filesystem::create_directory(dir / "LEAGUE.html");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    Run();
    EXPECT_NE(output.err.find("kestrel-golf: cannot write the league bulletin " + (dir / "LEAGUE.html").string() +
                              ": "),
              std::string::npos)
        << output.err;
    EXPECT_NE(ReadFile("LEAGUE").find("Ann Walker"), std::string::npos);
    EXPECT_NE(ReadFile("LEAGUEG").find("Ann Walker"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "LEAGUE.html"));
}

TEST_F(LeagueExchange, WithoutTheKeyNothingIsSent) {
    std::filesystem::remove(dir / "league.key");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    const LeaguePacket packet = StandingsOf(102, 4, {{70, "12-20-1993", "Cid"}});
    Deliver(SignedPacket(packet), packet);
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(output.err.find("the standings are not sent"), std::string::npos) << output.err;
    EXPECT_NE(ReadFile("LEAGUE").find("Cid"), std::string::npos);
    EXPECT_EQ(Queued(102), std::vector<std::string>{});
}

TEST_F(LeagueExchange, MissingMailerDirsAreNotMade) {
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove_all(dir / "in");
    WriteFile("KESTRL.SCR", ScoreEntry("12-20-1993", "Ann Walker", " 72"));
    EXPECT_EQ(Run(), 1);  // neither taken in nor sent
    EXPECT_NE(output.err.find("the outbound " + (dir / "out").string() + " is no directory"), std::string::npos)
        << output.err;
    EXPECT_NE(output.err.find("cannot read the inbound " + (dir / "in").string()), std::string::npos) << output.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "in"));
    EXPECT_NE(ReadFile("LEAGUE").find("Ann Walker"), std::string::npos);
}

TEST_F(LeagueExchange, OneRunAtATime) {
    const LeaguePacket packet = StandingsOf(102, 4, {{70, "12-20-1993", "Cid"}});
    const std::string name = Deliver(SignedPacket(packet), packet);
    ScopedFileLock other(kLeagueStateFile, ScopedFileLock::Mode::Exclusive);
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(Run(), 1);  // after the lock's bound, on the fake clock
    EXPECT_NE(output.err.find("another league run may be going on"), std::string::npos) << output.err;
    EXPECT_EQ(FilesIn("in"), std::vector<std::string>{name});
    EXPECT_FALSE(std::filesystem::exists(dir / kLeagueStateFile));
}

TEST_F(LeagueExchange, AMissingSetupFileIsTold) {
    EXPECT_EQ(RunLeagueExchange("NOSUCH.LEA", output), 1);
    EXPECT_EQ(output.err, "kestrel-golf: NOSUCH.LEA: cannot be read: No such file or directory\n");
    EXPECT_EQ(output.out, "");
}

// A setup file the door refuses is told by the door's reason, not by an
// empty system error ("Success").
TEST_F(LeagueExchange, ASetupFileThatIsAPipeIsTold) {
    ASSERT_EQ(mkfifo((dir / "PIPE.LEA").c_str(), 0600), 0);
    EXPECT_EQ(RunLeagueExchange("PIPE.LEA", output), 1);
    EXPECT_EQ(output.err, "kestrel-golf: PIPE.LEA: cannot be read: it is a FIFO, not a regular file\n");
}

TEST_F(LeagueExchange, AnUnusableSetupStopsTheRun) {
    WriteFile("KESTRL.LEA", "League = Test League\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(output.err.find("KESTRL.LEA: Address is missing"), std::string::npos) << output.err;
    EXPECT_FALSE(std::filesystem::exists(dir / kLeagueStateFile));
}

}  // namespace
}  // namespace kestrel::testing
