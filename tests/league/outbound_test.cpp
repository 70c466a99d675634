// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/outbound.h"

#include <sys/stat.h>

#include "league/commands.h"
#include "league/league_fixture.h"

namespace kestrel::testing {
namespace {

class LeagueOutbound : public LeagueTest {
protected:
    const FtnAddress destination{21, 300, 4660};  // net 012c, node 1234
    std::string Outbound() const { return (dir / "out").string(); }
    void SetUp() override {
        LeagueTest::SetUp();
        flagModel = std::make_unique<BusyFlagModel>(Outbound());
    }
    void TearDown() override {
        flagModel.reset();
        LeagueTest::TearDown();
    }
    std::unique_ptr<BusyFlagModel> flagModel;

    void Queue(const std::string& name) {
        const FileResult queued = QueuePacket(Outbound(), destination, name, "packet " + name);
        ASSERT_FALSE(queued.Failed()) << FailureReason(queued.failure);
    }
};

TEST_F(LeagueOutbound, FlowFileListsEachPacketOnce) {
    Queue("kg-21-1-101-7.klp");
    EXPECT_EQ(ReadFile("out/kestrel/21-300-4660/kg-21-1-101-7.klp"), "packet kg-21-1-101-7.klp");
    const std::string queue = (dir / "out/kestrel/21-300-4660/").string();

    AttachResult result = AttachQueuedPackets(Outbound(), destination, *flagModel);
    EXPECT_EQ(result.outcome, AttachOutcome::Attached);
    EXPECT_EQ(ReadFile("out/012c1234.flo"), "^" + queue + "kg-21-1-101-7.klp\n");
    Queue("kg-21-1-102-3.klp");
    result = AttachQueuedPackets(Outbound(), destination, *flagModel);
    EXPECT_EQ(result.outcome, AttachOutcome::Attached);
    EXPECT_EQ(AttachQueuedPackets(Outbound(), destination, *flagModel).outcome, AttachOutcome::Attached);

    EXPECT_EQ(ReadFile("out/012c1234.flo"), "^" + queue + "kg-21-1-101-7.klp\n^" + queue + "kg-21-1-102-3.klp\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/012c1234.bsy"));
}

TEST_F(LeagueOutbound, BusyDestinationWaitsForNextRun) {
    Queue("kg-21-1-101-7.klp");
    WriteFile("out/012c1234.bsy", "binkd\n");
    EXPECT_EQ(AttachQueuedPackets(Outbound(), destination, *flagModel).outcome, AttachOutcome::Busy);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/012c1234.flo"));
    EXPECT_EQ(ReadFile("out/012c1234.bsy"), "binkd\n");  // the mailer's flag stays

    std::filesystem::remove(dir / "out/012c1234.bsy");
    EXPECT_EQ(AttachQueuedPackets(Outbound(), destination, *flagModel).outcome, AttachOutcome::Attached);
    EXPECT_EQ(ReadFile("out/012c1234.flo"), "^" + (dir / "out/kestrel/21-300-4660/kg-21-1-101-7.klp").string() + "\n");
}

TEST_F(LeagueOutbound, OnlyTheNewestPacketOfAnOriginWaits) {
    const std::string queue = (dir / "out/kestrel/21-300-4660/").string();
    WriteFile("out/012c1234.flo", "^/var/spool/ftn/out/netmail.pkt\r\n");
    Queue("kg-21-1-101-9.klp");
    Queue("kg-21-1-102-3.klp");
    EXPECT_EQ(AttachQueuedPackets(Outbound(), destination, *flagModel).outcome, AttachOutcome::Attached);
    EXPECT_EQ(ReadFile("out/012c1234.flo"),
              "^/var/spool/ftn/out/netmail.pkt\r\n^" + queue + "kg-21-1-101-9.klp\n^" + queue + "kg-21-1-102-3.klp\n");
    Queue("kg-21-1-101-10.klp");
    const AttachResult result = AttachQueuedPackets(Outbound(), destination, *flagModel);
    EXPECT_EQ(result.outcome, AttachOutcome::Attached);
    EXPECT_EQ(ReadFile("out/012c1234.flo"),
              "^/var/spool/ftn/out/netmail.pkt\r\n^" + queue + "kg-21-1-102-3.klp\n^" + queue + "kg-21-1-101-10.klp\n");
    EXPECT_EQ(FilesIn("out/kestrel/21-300-4660"),
              (std::vector<std::string>{"kg-21-1-101-10.klp", "kg-21-1-102-3.klp"}));
}

// A flow file another program rewrote with CR LF line ends: the older
// packet's line still goes with it.
TEST_F(LeagueOutbound, ACrLfLineOfAnOlderPacketGoesToo) {
    const std::string queue = (dir / "out/kestrel/21-300-4660/").string();
    Queue("kg-21-1-101-9.klp");
    WriteFile("out/012c1234.flo", "^/var/spool/ftn/out/netmail.pkt\r\n^" + queue + "kg-21-1-101-9.klp\r\n");
    Queue("kg-21-1-101-10.klp");
    const AttachResult result = AttachQueuedPackets(Outbound(), destination, *flagModel);
    EXPECT_EQ(result.outcome, AttachOutcome::Attached);
    EXPECT_EQ(ReadFile("out/012c1234.flo"), "^/var/spool/ftn/out/netmail.pkt\r\n^" + queue + "kg-21-1-101-10.klp\n");
    EXPECT_EQ(FilesIn("out/kestrel/21-300-4660"), std::vector<std::string>{"kg-21-1-101-10.klp"});
}

TEST_F(LeagueOutbound, FilesThatAreNotPacketsAreNotSent) {
    Queue("kg-21-1-101-7.klp");
    WriteFile("out/kestrel/21-300-4660/kg-21-1-101-8.klp.tmp", "half written");
    EXPECT_EQ(AttachQueuedPackets(Outbound(), destination, *flagModel).outcome, AttachOutcome::Attached);
    EXPECT_EQ(ReadFile("out/012c1234.flo"), "^" + (dir / "out/kestrel/21-300-4660/kg-21-1-101-7.klp").string() + "\n");
    EXPECT_EQ(ReadFile("out/012c1234.flo").find(".tmp"), std::string::npos);
}

TEST_F(LeagueTest, KeygenWritesAPrivateKeyOnce) {
    std::filesystem::remove(dir / "league.key");
    CommandOutput output;
    ASSERT_EQ(RunLeagueKeygen("KESTRL.LEA", output), 0) << output.err;
    struct stat info {};
    ASSERT_EQ(::stat("league.key", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The member line's key is the one the key file signs with.
    std::vector<std::string> problems;
    const std::vector<LeagueMember> line = ParseMemberList(output.out, problems);
    ASSERT_EQ(line.size(), 1u) << output.out;
    EXPECT_EQ(output.out.substr(0, 9), "21:1/101 ");
    EXPECT_EQ(output.out.substr(9 + 64), " Board 101\n");
    SigningKey key;
    const FileResult read = ReadKeyFile("league.key", key);
    ASSERT_FALSE(read.Failed()) << FailureReason(read.failure);
    EXPECT_EQ(key.Public(), line[0].key);

    // Again: the key stays as it is, and its member line comes again.
    const std::string keyFile = ReadFile("league.key");
    CommandOutput again;
    EXPECT_EQ(RunLeagueKeygen("KESTRL.LEA", again), 0);
    EXPECT_EQ(again.out, output.out);
    EXPECT_NE(again.err.find("exists already; it is left as it is"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile("league.key"), keyFile);
}

TEST_F(LeagueTest, TwoKeysAreNeverAlike) {
    SigningKey first, second;
    ASSERT_TRUE(SigningKey::Generate(first));
    ASSERT_TRUE(SigningKey::Generate(second));
    EXPECT_NE(first.Public(), second.Public());
}

}  // namespace
}  // namespace kestrel::testing
