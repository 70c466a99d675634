// SPDX-License-Identifier: GPL-2.0-or-later
// The league over the mailer sysops run: BBSes with a door directory and a
// binkd each, on loopback ports with session passwords, join a league
// (their keys made by the real door, the member list put together from
// what it printed), send their standings, poll one another and take the
// packets in. Afterwards every member's league bulletin is the same, and a
// better round on one member reaches the others on the next exchange. The
// same holds where the members only ever poll a hub that passes the
// packets on, and a member binkd is in a session with waits for the next
// run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/binkd_node.h"

namespace kestrel::testing {
namespace {

constexpr int kCommandMs = 20000;
constexpr int kArrivalMs = 20000;
constexpr const char* kLeague = "Loopback Open";

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// One entry of KESTRL.SCR as the door writes it.
std::string ScoreEntry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

struct Bbs {
    std::string name;
    std::filesystem::path door;
    std::unique_ptr<BinkdNode> mailer;

    std::filesystem::path Setup() const { return door / "KESTRL.LEA"; }
    std::string Bulletin() const { return ReadText(door / "LEAGUE"); }
    std::string AnsiBulletin() const { return ReadText(door / "LEAGUEG"); }
    std::string BulletinPage() const { return ReadText(door / "LEAGUE.html"); }
    size_t PacketsWaiting() const { return FilesMatching(mailer->Inbound(), "kg-*.klp").size(); }
};

class LeagueOverBinkd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access("/usr/sbin/binkd", X_OK), 0) << "binkd is not installed: scripts/install-deps.sh test";
        char pattern[] = "/tmp/kestrel-league-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        bbses_.clear();  // stops the servers
        std::error_code ignored;
        if (HasFailure()) {
            std::printf("the BBSes' directories and binkd logs are kept in %s\n", root_.c_str());
        } else {
            std::filesystem::remove_all(root_, ignored);
        }
    }

    // A BBS at 21:1/<node> whose score file holds the rounds.
    Bbs& AddBbs(const std::string& name, int node, const std::string& scores) {
        auto bbs = std::make_unique<Bbs>();
        bbs->name = name;
        bbs->door = root_ / ("door-" + std::to_string(node));
        std::filesystem::create_directories(bbs->door);
        bbs->mailer =
            std::make_unique<BinkdNode>(root_ / ("binkd-" + std::to_string(node)), NodeAddress{21, 1, node}, name);
        WriteText(bbs->door / "KESTRL.SCR", scores);
        bbses_.push_back(std::move(bbs));
        return *bbses_.back();
    }

    // Both ends name the same session password.
    static void Link(Bbs& a, Bbs& b) {
        const std::string password = "pw" + std::to_string(a.mailer->Address().node) + "x" +
                                     std::to_string(b.mailer->Address().node);
        a.mailer->AddLink(*b.mailer, password);
        b.mailer->AddLink(*a.mailer, password);
    }

    // KESTRL.LEA with paths relative to the door directory where the door
    // keeps them, and the mailer's directories by their full names.
    static void WriteSetup(const Bbs& bbs, const std::optional<NodeAddress>& hub) {
        std::string text = "; league set-up of " + bbs.name + "\n";
        text += "League = " + std::string(kLeague) + "\n";
        text += "Address = " + bbs.mailer->Address().Text() + "\n";
        text += "BbsName = " + bbs.name + "\n";
        text += "Members = MEMBERS.LST\n";
        text += "Outbound = " + bbs.mailer->Outbound().string() + "\n";
        text += "Inbound = " + bbs.mailer->Inbound().string() + "\n";
        text += "SecretKey = league.key\n";
        text += "Bulletin = LEAGUE\n";
        if (hub) text += "hub = " + hub->Text() + "   ; every packet goes through it\n";
        WriteText(bbs.Setup(), text);
    }

    // Every BBS makes its key; the coordinator's member list, put together
    // from the lines the door printed, goes to every member.
    void Join(const std::optional<NodeAddress>& hub) {
        std::string members = "; the " + std::string(kLeague) + " member list\n";
        for (const auto& bbs : bbses_) {
            WriteSetup(*bbs, hub);
            const ProgramRun run = Door(*bbs, "--league-keygen");
            ASSERT_EQ(run.status, 0) << run.err;
            ASSERT_EQ(run.out.rfind(bbs->mailer->Address().Text() + " ", 0), 0u) << run.out;
            members += run.out;
        }
        for (const auto& bbs : bbses_) WriteText(bbs->door / "MEMBERS.LST", members);
        std::vector<BinkdNode*> mailers;
        for (const auto& bbs : bbses_) mailers.push_back(bbs->mailer.get());
        std::string why;
        ASSERT_TRUE(StartServers(mailers, why)) << why;
    }

    static ProgramRun Door(const Bbs& bbs, const std::string& command) {
        return RunProgram({KESTREL_BINARY, command, bbs.Setup().string()}, bbs.door, kCommandMs);
    }

    // The timed event: one league run, which must do its job.
    static void LeagueRun(const Bbs& bbs) {
        // A session still holding a busy flag would leave its destination
        // for the next hourly run.
        EXPECT_TRUE(bbs.mailer->AwaitIdle(kArrivalMs)) << bbs.name;
        const ProgramRun run = Door(bbs, "--league");
        EXPECT_EQ(run.status, 0) << bbs.name << ":\n" << run.out << run.err;
        EXPECT_EQ(run.err, "") << bbs.name;
        EXPECT_FALSE(std::filesystem::exists(bbs.door / "KESTRL.ERR")) << ReadText(bbs.door / "KESTRL.ERR");
    }
    void LeagueRunEverywhere() {
        for (const auto& bbs : bbses_) LeagueRun(*bbs);
    }

    static void Poll(const Bbs& from, const Bbs& to) {
        std::string why;
        EXPECT_TRUE(from.mailer->Poll(*to.mailer, why)) << why;
    }

    static void AwaitPackets(const Bbs& bbs, size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return bbs.PacketsWaiting() >= count; }, kArrivalMs))
            << bbs.name << " has " << bbs.PacketsWaiting() << " packets of " << count << "\n"
            << bbs.mailer->Log();
    }

    // Every packet queued was sent: no flow file and no packet file is left
    // (binkd removes them as the other side confirms each file).
    static void ExpectOutboundSent(const Bbs& bbs) {
        const auto left = [&] {
            std::vector<std::filesystem::path> files = FilesMatching(bbs.mailer->Outbound(), "*.?lo");
            std::error_code error;
            const std::filesystem::path queues = bbs.mailer->Outbound() / "kestrel";
            for (const auto& entry : std::filesystem::recursive_directory_iterator(queues, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            return files;
        };
        EXPECT_TRUE(WaitUntil([&] { return left().empty(); }, kArrivalMs))
            << bbs.name << " still holds " << (left().empty() ? "" : left().front().string());
    }

    void ExpectOneBoard() {
        const Bbs& first = *bbses_.front();
        ASSERT_NE(first.Bulletin(), "");
        for (const auto& bbs : bbses_) {
            EXPECT_EQ(bbs->Bulletin(), first.Bulletin()) << bbs->name << " against " << first.name;
            EXPECT_EQ(bbs->AnsiBulletin(), first.AnsiBulletin()) << bbs->name << " against " << first.name;
            EXPECT_EQ(bbs->BulletinPage(), first.BulletinPage()) << bbs->name << " against " << first.name;
            EXPECT_NE(first.Bulletin().find(bbs->name), std::string::npos) << bbs->name << " is not on the board";
            EXPECT_EQ(bbs->PacketsWaiting(), 0u) << bbs->name << " left packets in its inbound";
        }
    }

    // The first player row of the plain board.
    std::string TopRow() const {
        const std::string board = bbses_.front()->Bulletin();
        const size_t heading = board.find("Player");
        const size_t start = board.find("\r\n", heading) + 2;
        return board.substr(start, board.find("\r\n", start) - start);
    }

    std::filesystem::path root_;
    std::vector<std::unique_ptr<Bbs>> bbses_;
};

TEST_F(LeagueOverBinkd, ThreeBbsesPollingEachOther) {
    Bbs& north = AddBbs("North Shore BBS", 101,
                        ScoreEntry("12-20-2026", "Ann Walker", " 78") + ScoreEntry("12-21-2026", "Bob Stone", " 84"));
    Bbs& harbour = AddBbs("Harbour Lights", 102, ScoreEntry("12-19-2026", "Cy Reed", " 74"));
    Bbs& valley = AddBbs("Valley Node", 103,
                         ScoreEntry("12-18-2026", "Di Fox", " 90") + ScoreEntry("12-22-2026", "Ed Marsh", " 81"));
    Link(north, harbour);
    Link(north, valley);
    Link(harbour, valley);
    ASSERT_NO_FATAL_FAILURE(Join(std::nullopt));

    const auto exchange = [&] {
        for (const auto& from : bbses_) {
            for (const auto& to : bbses_) {
                if (from != to) Poll(*from, *to);
            }
        }
    };
    LeagueRunEverywhere();
    exchange();
    for (const auto& bbs : bbses_) AwaitPackets(*bbs, 2);
    for (const auto& bbs : bbses_) ExpectOutboundSent(*bbs);
    LeagueRunEverywhere();
    ExpectOneBoard();
    for (const char* player : {"Ann Walker", "Bob Stone", "Cy Reed", "Di Fox", "Ed Marsh"}) {
        EXPECT_NE(north.Bulletin().find(player), std::string::npos) << player;
    }
    EXPECT_NE(TopRow().find("Cy Reed"), std::string::npos) << TopRow();

    // Two better rounds at the Valley, each followed by a league run before
    // binkd called anyone: the second packet replaces the first in the
    // queue and in the flow files binkd reads, and the next exchange
    // carries it to all.
    WriteText(valley.door / "KESTRL.SCR",
              ReadText(valley.door / "KESTRL.SCR") + ScoreEntry("12-23-2026", "Gus Early", " 70"));
    LeagueRunEverywhere();
    WriteText(valley.door / "KESTRL.SCR",
              ReadText(valley.door / "KESTRL.SCR") + ScoreEntry("12-24-2026", "Flo Quick", " 61"));
    LeagueRun(valley);
    exchange();
    ExpectOutboundSent(valley);
    AwaitPackets(north, 1);
    AwaitPackets(harbour, 1);
    // (A second packet of Harbour's may wait beside it: North's first one,
    // made before Harbour's reached it, showed North lacked them.)
    EXPECT_EQ(FilesMatching(north.mailer->Inbound(), "kg-21-1-103-*.klp").size(), 1u)
        << "the replaced packet was sent as well";
    LeagueRunEverywhere();
    ExpectOneBoard();
    EXPECT_NE(TopRow().find("Flo Quick"), std::string::npos) << TopRow();
    EXPECT_NE(TopRow().find("Valley Node"), std::string::npos) << TopRow();
    EXPECT_NE(north.Bulletin().find("Gus Early"), std::string::npos);
}

// The members link to the hub alone and only ever poll it; it passes each
// packet on to the members it did not come from.
TEST_F(LeagueOverBinkd, ThreeBbsesThroughAHub) {
    Bbs& hub = AddBbs("Hub Central", 100, ScoreEntry("12-20-2026", "Hal Hub", " 88"));
    AddBbs("North Shore BBS", 101, ScoreEntry("12-20-2026", "Ann Walker", " 78"));
    AddBbs("Harbour Lights", 102, ScoreEntry("12-19-2026", "Cy Reed", " 74"));
    Bbs& valley = AddBbs("Valley Node", 103, ScoreEntry("12-18-2026", "Di Fox", " 90"));
    const std::vector<Bbs*> members = {bbses_[1].get(), bbses_[2].get(), bbses_[3].get()};
    for (Bbs* member : members) Link(hub, *member);
    ASSERT_NO_FATAL_FAILURE(Join(hub.mailer->Address()));

    // The members' own packets reach the hub and the hub's the members;
    // the hub's run passes the members' on; the members take them in.
    const auto exchange = [&](size_t atTheHub, const std::vector<size_t>& arriving) {
        LeagueRunEverywhere();
        for (Bbs* member : members) Poll(*member, hub);
        AwaitPackets(hub, atTheHub);
        LeagueRun(hub);
        for (Bbs* member : members) Poll(*member, hub);
        for (size_t k = 0; k < members.size(); ++k) AwaitPackets(*members[k], arriving[k]);
        for (const auto& bbs : bbses_) ExpectOutboundSent(*bbs);
        LeagueRunEverywhere();
        ExpectOneBoard();
    };
    exchange(3, {3, 3, 3});  // each member: the hub's own packet and two passed on
    for (const char* player : {"Hal Hub", "Ann Walker", "Cy Reed", "Di Fox"}) {
        EXPECT_NE(valley.Bulletin().find(player), std::string::npos) << player;
    }

    WriteText(valley.door / "KESTRL.SCR",
              ReadText(valley.door / "KESTRL.SCR") + ScoreEntry("12-24-2026", "Flo Quick", " 61"));
    exchange(1, {1, 1, 0});  // the Valley's new packet, passed on to the other two
    EXPECT_NE(TopRow().find("Flo Quick"), std::string::npos) << TopRow();
}

// Through a hub: equal rounds on two BBSes, a fourth member that joins
// once the others have exchanged (their rounds unchanged since), and a
// member that loses its state after its clock ran ahead and was put right.
// After each, every bulletin is the same within two exchanges (each BBS's
// league run, then each member's poll of the hub, as the hourly events do).
TEST_F(LeagueOverBinkd, LateJoinersAndLostStatesAgreeWithinTwoExchanges) {
    Bbs& hub = AddBbs("Hub Central", 100, ScoreEntry("12-20-2026", "Hal Hub", " 88"));
    AddBbs("North Shore BBS", 101, ScoreEntry("12-20-2026", "SysOp", " 72"));
    Bbs& harbour = AddBbs("Harbour Lights", 102, ScoreEntry("12-19-2026", "Cy Reed", " 74"));
    AddBbs("Valley Node", 103, ScoreEntry("12-20-2026", "SysOp", " 72"));
    for (size_t k = 1; k < bbses_.size(); ++k) Link(hub, *bbses_[k]);
    ASSERT_NO_FATAL_FAILURE(Join(hub.mailer->Address()));

    // A run may refuse a packet here (one of a member that lost its state):
    // that is noted in KESTRL.ERR, and the run still does its job.
    const auto run = [](const Bbs& bbs) {
        EXPECT_TRUE(bbs.mailer->AwaitIdle(kArrivalMs)) << bbs.name;
        const ProgramRun done = Door(bbs, "--league");
        EXPECT_EQ(done.status, 0) << bbs.name << ":\n" << done.out << done.err;
        EXPECT_EQ(done.err, "") << bbs.name;
    };
    const auto exchange = [&] {
        for (const auto& bbs : bbses_) run(*bbs);
        for (size_t k = 1; k < bbses_.size(); ++k) Poll(*bbses_[k], hub);
        for (const auto& bbs : bbses_) ExpectOutboundSent(*bbs);
    };
    const auto agreeAfterTwoExchanges = [&](const char* what) {
        SCOPED_TRACE(what);
        exchange();
        exchange();
        for (const auto& bbs : bbses_) run(*bbs);
        const std::string board = hub.Bulletin();
        for (const auto& bbs : bbses_) {
            EXPECT_EQ(bbs->Bulletin(), board) << bbs->name;
            EXPECT_EQ(bbs->AnsiBulletin(), hub.AnsiBulletin()) << bbs->name;
            EXPECT_EQ(bbs->BulletinPage(), hub.BulletinPage()) << bbs->name;
            EXPECT_NE(board.find(bbs->name), std::string::npos) << bbs->name << " is not on the board";
        }
    };
    agreeAfterTwoExchanges("three members and the hub");
    const std::string board = hub.Bulletin();
    const size_t north = board.find("SysOp                     North Shore BBS");
    EXPECT_NE(north, std::string::npos) << board;
    EXPECT_EQ(board.find("SysOp                     Valley Node"), board.find("\r\n", north) + 10) << board;

    // The fourth member: its key, its line in everyone's member list.
    Bbs& dune = AddBbs("Dune Relay", 104, ScoreEntry("12-21-2026", "Di Fox", " 90"));
    Link(hub, dune);
    WriteSetup(dune, hub.mailer->Address());
    const ProgramRun keygen = Door(dune, "--league-keygen");
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    const std::string members = ReadText(hub.door / "MEMBERS.LST") + keygen.out;
    for (const auto& bbs : bbses_) WriteText(bbs->door / "MEMBERS.LST", members);
    std::vector<BinkdNode*> mailers;
    for (const auto& bbs : bbses_) mailers.push_back(bbs->mailer.get());
    std::string why;
    ASSERT_TRUE(StartServers(mailers, why)) << why;
    agreeAfterTwoExchanges("a fourth member joined");
    EXPECT_NE(dune.Bulletin().find("Cy Reed"), std::string::npos) << dune.Bulletin();

    // Harbour's clock had run a day ahead: the others hold a sequence of it
    // that its clock, put right, will not reach for a day. Then it loses its
    // state.
    const std::filesystem::path state = harbour.door / "KESTRL.LGS";
    std::string text = ReadText(state);
    const size_t sequence = text.find("\nSequence: ") + 11;
    const size_t end = text.find('\n', sequence);
    text.replace(sequence, end - sequence, std::to_string(std::stoull(text.substr(sequence, end - sequence)) + 86400));
    WriteText(state, text);
    WriteText(harbour.door / "KESTRL.SCR",
              ReadText(harbour.door / "KESTRL.SCR") + ScoreEntry("12-22-2026", "Gus Early", " 70"));
    agreeAfterTwoExchanges("Harbour's clock ran ahead");
    std::filesystem::remove(state);
    agreeAfterTwoExchanges("Harbour lost its state");
    EXPECT_NE(harbour.Bulletin().find("Di Fox"), std::string::npos) << harbour.Bulletin();
    EXPECT_NE(hub.Bulletin().find("Gus Early"), std::string::npos) << hub.Bulletin();
}

// A binkp answerer that names itself and then says nothing more: the
// caller has a session with that address (and holds its busy flag) for as
// long as the connection stays open.
class SilentMember {
public:
    SilentMember() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentMember() { HangUp(); }
    int Port() const { return port_; }
    // Takes the call and presents the address in one M_ADR frame (a
    // two-byte header with the command bit, command 1, the address).
    bool Answer(const std::string& address, int timeoutMs) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1) return false;
        connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const std::string body = "\x01" + address;
        const std::string frame =
            std::string{static_cast<char>(0x80 | (body.size() >> 8)), static_cast<char>(body.size() & 0xff)} + body;
        return connection_ >= 0 && write(connection_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
    }
    void HangUp() {
        for (int* fd : {&connection_, &listener_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
};

// While binkd holds a session with a member, its busy flag is on: the run
// leaves that member's flow file alone and says so, and the next run, after
// the session, lists the packet.
TEST_F(LeagueOverBinkd, ABusyMemberWaitsForTheNextRun) {
    Bbs& north = AddBbs("North Shore BBS", 101, ScoreEntry("12-20-2026", "Ann Walker", " 78"));
    Bbs& harbour = AddBbs("Harbour Lights", 102, ScoreEntry("12-19-2026", "Cy Reed", " 74"));
    Link(north, harbour);
    ASSERT_NO_FATAL_FAILURE(Join(std::nullopt));
    std::future<bool> call;  // declared first, so the silent member hangs up before it is awaited
    SilentMember silent;
    ASSERT_NE(silent.Port(), 0);
    harbour.mailer->SetPort(silent.Port());
    north.mailer->WriteConfig();

    call = std::async(std::launch::async, [&] {
        std::string ignored;
        return north.mailer->Poll(*harbour.mailer, ignored);
    });
    ASSERT_TRUE(silent.Answer("21:1/102@league", kArrivalMs)) << north.mailer->Log();
    const std::filesystem::path busy = north.mailer->Outbound() / "00010066.bsy";
    const std::filesystem::path flow = north.mailer->Outbound() / NodeAddress{21, 1, 102}.FlowFile();
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(busy); }, kArrivalMs)) << north.mailer->Log();
    const ProgramRun held = Door(north, "--league");
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_NE(held.out.find("1 busy (left for the next run)"), std::string::npos) << held.out;
    EXPECT_FALSE(std::filesystem::exists(flow)) << ReadText(flow);

    silent.HangUp();
    EXPECT_FALSE(call.get()) << "the silent member cannot have had a whole session";
    LeagueRun(north);
    const std::string queued = (north.mailer->Outbound() / "kestrel" / "21-1-102" / "kg-21-1-101-").string();
    EXPECT_EQ(ReadText(flow).rfind("^" + queued, 0), 0u) << ReadText(flow);
}

// The worked example a sysop copies (dist/league): binkd reads its
// configuration, the set-up names binkd's own outbound, inbound and address,
// and a league run queues the packet where binkd looks for the hub's mail.
class LeagueExample : public LeagueOverBinkd {
protected:
    // The value of a KESTRL.LEA line, its comment left off.
    static std::string SetupValue(const std::string& text, const std::string& name) {
        std::smatch found;
        const std::regex line("(^|\\n)" + name + "\\s*=\\s*([^;\\n]*?)\\s*(;[^\\n]*)?(\\n|$)", std::regex::icase);
        return std::regex_search(text, found, line) ? found[2].str() : "";
    }
    // The example with its system directories moved under the test's own.
    void CopyExample() {
        const std::filesystem::path dist = std::filesystem::path(KESTREL_SOURCE_DIR) / "dist" / "league";
        spool_ = root_ / "spool";
        for (const char* sub : {"kestrelnet", "inb", "insecure", "log", "bulletins"}) {
            std::filesystem::create_directories(spool_ / sub);
        }
        door_ = root_ / "door";
        std::filesystem::create_directories(door_);
        for (const char* name : {"KESTRL.LEA", "MEMBERS.LST", "binkd.cfg"}) {
            std::string text = ReadText(dist / name);
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"/var/spool/ftn", spool_.string()},
                                           {"/var/log/binkd", (spool_ / "log").string()},
                                           {"/bbs/bulletins", (spool_ / "bulletins").string()}}) {
                for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                    text.replace(at, from.size(), to);
                }
            }
            WriteText(door_ / name, text);
        }
    }
    std::filesystem::path spool_;
    std::filesystem::path door_;
};

TEST_F(LeagueExample, TheMemberFilesAgree) {
    CopyExample();
    const std::string setup = ReadText(door_ / "KESTRL.LEA");
    const std::string address = SetupValue(setup, "Address");
    const std::string hub = SetupValue(setup, "Hub");
    const std::string bbsName = SetupValue(setup, "BbsName");
    ASSERT_EQ(address, "21:1/101");
    ASSERT_EQ(hub, "21:1/100");

    const ProgramRun dump = RunProgram({"/usr/sbin/binkd", "-d", (door_ / "binkd.cfg").string()}, door_, kCommandMs);
    ASSERT_EQ(dump.status, 0) << dump.out << dump.err;
    EXPECT_NE(dump.out.find(" " + SetupValue(setup, "Outbound") + " 21\n"), std::string::npos)
        << "Outbound is not the outbound of the league's zone:\n"
        << dump.out;
    EXPECT_NE(dump.out.find("inbound                  \"" + SetupValue(setup, "Inbound") + "\""), std::string::npos)
        << "Inbound is not binkd's secure inbound:\n"
        << dump.out;
    EXPECT_NE(dump.out.find("    " + address + "@kestrelnet\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("    " + hub + "@kestrelnet  "), std::string::npos) << "no node line for the hub";

    const std::string members = ReadText(door_ / "MEMBERS.LST");
    EXPECT_NE(members.find("\n" + address + " "), std::string::npos);
    EXPECT_NE(members.find("\n" + hub + " "), std::string::npos);

    const ProgramRun keygen = RunProgram({KESTREL_BINARY, "--league-keygen", "KESTRL.LEA"}, door_, kCommandMs);
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    EXPECT_EQ(keygen.out.rfind(address + " ", 0), 0u) << keygen.out;
    EXPECT_EQ(keygen.out.substr(keygen.out.size() - bbsName.size() - 2), " " + bbsName + "\n") << keygen.out;
    struct stat key {};
    ASSERT_EQ(stat((door_ / SetupValue(setup, "SecretKey")).c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);

    WriteText(door_ / "KESTRL.SCR", ScoreEntry("12-20-2026", "Ann Walker", " 78"));
    const ProgramRun run = RunProgram({KESTREL_BINARY, "--league", "KESTRL.LEA"}, door_, kCommandMs);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string flow = ReadText(spool_ / "kestrelnet" / NodeAddress{21, 1, 100}.FlowFile());
    EXPECT_EQ(flow.rfind("^" + (spool_ / "kestrelnet").string() + "/", 0), 0u) << "the hub's flow file: " << flow;
    EXPECT_NE(ReadText(SetupValue(setup, "Bulletin")).find("Ann Walker"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::testing
