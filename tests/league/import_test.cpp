// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <random>
#include <ostream>

#include "core/text.h"
#include "platform/platform.h"
#include "league/league_fixture.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

const std::vector<LeagueRound> kCidsRounds = {{70, "12-20-1993", "Cid"}, {74, "12-19-1993", "Dot"}};

// The state after 21:1/102 sent its standings with sequence 5.
LeagueState KnownState() {
    LeagueState state;
    state.origins[Node(102)] = OriginStandings{5, kCidsRounds, {}};
    return state;
}

struct CheckCase {
    const char* name;
    LeaguePacket packet;
    int signer;            // 0: the origin's own key
    std::string fileName;  // "": the packet's own name
    PacketFault fault;
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class LeagueChecks : public LeagueTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(LeagueChecks, OnlyLeagueSigned) {
    const CheckCase& c = GetParam();
    const std::string bytes = SignedPacket(c.packet, c.signer);
    FtnAddress nameOrigin;
    uint64_t nameSequence = 0;
    const std::string name = c.fileName.empty() ? PacketFileName(c.packet.origin, c.packet.sequence) : c.fileName;
    ASSERT_TRUE(ParsePacketFileName(name, nameOrigin, nameSequence));
    EXPECT_EQ(CheckPacket(ReadPacket(bytes), nameOrigin, nameSequence, config, members, KnownState()), c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeagueChecks,
    ::testing::Values(
        CheckCase{"newer from a member", StandingsOf(102, 6, {}), 0, "", PacketFault::None},
        CheckCase{"first from a member", StandingsOf(103, 1, {}), 0, "", PacketFault::None},
        CheckCase{"another league", StandingsOf(102, 6, {}, "Other League"), 0, "", PacketFault::WrongLeague},
        CheckCase{"unknown origin", StandingsOf(104, 1, {}), 0, "", PacketFault::UnknownOrigin},
        CheckCase{"signed by another member", StandingsOf(102, 6, {}), 103, "", PacketFault::BadSignature},
        CheckCase{"repeated sequence", StandingsOf(102, 5, {}), 0, "", PacketFault::NotNewer},
        CheckCase{"older sequence", StandingsOf(102, 4, {}), 0, "", PacketFault::NotNewer},
        CheckCase{"renamed file", StandingsOf(102, 6, {}), 0, "kg-21-1-102-9.klp", PacketFault::NameMismatch},
        CheckCase{"this BBS's own", StandingsOf(101, 9, {}), 0, "", PacketFault::OwnOrigin}),
    CaseNames());

// Every byte of a packet counts: no change to any one of them leaves a
// packet that is taken in.
TEST_F(LeagueTest, NoChangedByteIsTakenIn) {
    const LeaguePacket packet = StandingsOf(102, 6, kCidsRounds);
    const std::string good = SignedPacket(packet);
    ASSERT_EQ(CheckPacket(ReadPacket(good), Node(102), 6, config, members, LeagueState{}), PacketFault::None);
    std::mt19937 random(21);
    for (size_t at = 0; at < good.size(); ++at) {
        // A letter's case changed, and any other change.
        for (const int flip : {0x20, static_cast<int>(1 + random() % 255)}) {
            std::string changed = good;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            const ReadPacketResult read = ReadPacket(changed);
            // The file name is taken from what the packet says, as if renamed to match.
            EXPECT_NE(CheckPacket(read, read.packet.origin, read.packet.sequence, config, members, LeagueState{}),
                      PacketFault::None)
                << "byte " << at << " ^ " << flip << " of " << EscapedExcerpt(good, 400);
        }
    }
}

class LeagueImport : public LeagueTest {
protected:
    ImportSummary Import(LeagueState& state) { return ImportInbound(config, members, state, nullptr); }
};

// A packet whose bytes were changed after signing: a round made better.
std::string Forged() {
    std::string bytes = SignedPacket(StandingsOf(102, 6, kCidsRounds));
    return bytes.replace(bytes.find("Round: 70"), 9, "Round: 50");
}

TEST_F(LeagueImport, RefusedPacketsChangeNothing) {
    const struct {
        std::string bytes;
        std::string name;
        std::string reason;
    } refused[] = {
        {Forged(), "kg-21-1-102-6.klp", "signature does not match the origin's key"},
        {SignedPacket(StandingsOf(102, 5, {})), "kg-21-1-102-5.klp", "not newer than the last packet"},
        {SignedPacket(StandingsOf(103, 2, {}, "Other League")), "kg-21-1-103-2.klp", "from another league"},
        {SignedPacket(StandingsOf(104, 2, {})), "kg-21-1-104-2.klp", "not in the member list"},
        {SignedPacket(StandingsOf(103, 3, {})).substr(0, 100), "kg-21-1-103-3.klp", "truncated"},
        {std::string(kMaxPacketBytes + 1, 'x'), "kg-21-1-103-4.klp", "larger than a league packet"},
    };
    for (const auto& packet : refused) WriteFile("in/" + packet.name, packet.bytes);
    // A link to a good packet elsewhere is not followed.
    WriteFile("elsewhere.klp", SignedPacket(StandingsOf(103, 9, {})));
    std::filesystem::create_symlink(dir / "elsewhere.klp", dir / "in/kg-21-1-103-9.klp");
    WriteFile("in/0000abcd.pkt", "netmail");
    WriteFile("in/kg-notes.txt", "not a packet name");

    LeagueState state = KnownState();
    const std::string before = LeagueStateText(state);
    const ImportSummary summary = Import(state);

    EXPECT_EQ(summary.accepted, 0);
    EXPECT_EQ(summary.refused, 7);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "in/kestrel-refused/kg-21-1-103-9.klp"));
    EXPECT_NE(
        ReadFile("KESTRL.ERR").find("12-21-1993 13:05:09 Kestrel Golf: refused league packet kg-21-1-103-9.klp: "),
        std::string::npos);
    EXPECT_NE(ReadFile("KESTRL.ERR").find("a symbolic link, which is not followed"), std::string::npos);
    EXPECT_EQ(LeagueStateText(state), before);
    EXPECT_EQ(FilesIn("in"), (std::vector<std::string>{"0000abcd.pkt", "kestrel-refused", "kg-notes.txt"}));
    const std::string log = ReadFile("KESTRL.ERR");
    for (const auto& packet : refused) {
        EXPECT_EQ(ReadFile("in/kestrel-refused/" + packet.name), packet.bytes) << packet.name;
        EXPECT_NE(log.find("refused league packet " + packet.name + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(packet.reason), std::string::npos) << packet.reason;
    }
}

TEST_F(LeagueImport, NewerPacketReplacesStandings) {
    Deliver(SignedPacket(StandingsOf(102, 6, {{75, "12-21-1993", "Eve"}})), StandingsOf(102, 6, {}));
    LeagueState state = KnownState();
    const ImportSummary summary = Import(state);
    EXPECT_EQ(summary.accepted, 1);
    EXPECT_EQ(state.origins[Node(102)].sequence, 6u);
    EXPECT_EQ(state.origins[Node(102)].rounds, (std::vector<LeagueRound>{{75, "12-21-1993", "Eve"}}));
    EXPECT_EQ(summary.acceptedFiles, std::vector<std::string>{(dir / "in" / "kg-21-1-102-6.klp").string()});
}

TEST_F(LeagueImport, TakesInEveryNewerPacketOldestFirst) {
    for (uint64_t sequence = 6; sequence <= 12; ++sequence) {
        const LeaguePacket packet =
            StandingsOf(102, sequence, {{static_cast<long>(80 - sequence), "12-21-1993", "Cid"}});
        Deliver(SignedPacket(packet), packet);
    }
    LeagueState state = KnownState();
    const ImportSummary summary = Import(state);
    EXPECT_EQ(summary.accepted, 7);
    EXPECT_EQ(summary.refused, 0);
    EXPECT_EQ(state.origins[Node(102)].sequence, 12u);
    EXPECT_FALSE(std::filesystem::exists(dir / "in" / kRefusedDirectory));
}

TEST_F(LeagueImport, KeepsBestFifteenInOrder) {
    std::vector<LeagueRound> rounds;
    for (long score = 90; score >= 71; --score) rounds.push_back({score, "12-21-1993", "P" + std::to_string(score)});
    rounds.push_back({71, "12-20-1993", "Zed"});  // a tie goes to the earlier round, not the name
    const LeaguePacket packet = StandingsOf(103, 1, rounds);
    Deliver(SignedPacket(packet), packet);
    LeagueState state;
    Import(state);
    const std::vector<LeagueRound>& kept = state.origins[Node(103)].rounds;
    ASSERT_EQ(kept.size(), 15u);
    EXPECT_EQ(kept[0], (LeagueRound{71, "12-20-1993", "Zed"}));
    EXPECT_EQ(kept[1], (LeagueRound{71, "12-21-1993", "P71"}));
    EXPECT_EQ(kept[14], (LeagueRound{84, "12-21-1993", "P84"}));
}

// Every file named like a packet is dealt with: one that no reader takes
// (a sequence of nineteen digits or with a leading zero) and anything but a
// regular file (a FIFO, which is never waited on, or a directory) is set
// aside with its reason.
TEST_F(LeagueImport, EveryFileNamedLikeAPacketIsDealtWith) {
    WriteFile("in/kg-21-1-102-07.klp", SignedPacket(StandingsOf(102, 7, {})));
    WriteFile("in/kg-21-1-102-1000000000000000000.klp", "Kestrel-Golf-League-Packet: 2\n");
    WriteFile("in/KG-21-1-102.KLP", "no sequence");
    ASSERT_EQ(mkfifo((dir / "in/kg-21-1-103-8.klp").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "in/kg-21-1-103-9.klp");
    LeagueState state = KnownState();
    const ImportSummary summary = Import(state);
    EXPECT_EQ(summary.refused, 5);
    EXPECT_EQ(FilesIn("in"), std::vector<std::string>{"kestrel-refused"});
    EXPECT_EQ(FilesIn("in/kestrel-refused"),
              (std::vector<std::string>{"KG-21-1-102.KLP", "kg-21-1-102-07.klp", "kg-21-1-102-1000000000000000000.klp",
                                        "kg-21-1-103-8.klp", "kg-21-1-103-9.klp"}));
    const std::string log = ReadFile("KESTRL.ERR");
    EXPECT_NE(log.find("refused league packet kg-21-1-102-07.klp: named like a league packet, but not "
                       "kg-<zone>-<net>-<node>-<sequence>.klp"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("refused league packet kg-21-1-103-8.klp: not a regular file"), std::string::npos) << log;
    EXPECT_NE(log.find("refused league packet kg-21-1-103-9.klp: not a regular file"), std::string::npos) << log;
    EXPECT_EQ(state.origins[Node(102)].sequence, 5u);
}

// A member can always follow its last sequence with a newer one that every
// reader takes: a sequence too near the readers' limit is not taken in.
TEST_F(LeagueImport, SequencesStayWithinWhatReadersTake) {
    for (const uint64_t sequence : {kMaxSequence, kMaxSequence + 1}) {
        const LeaguePacket packet = StandingsOf(sequence == kMaxSequence ? 102 : 103, sequence, {});
        Deliver(SignedPacket(packet), packet);
    }
    LeagueState state = KnownState();
    const ImportSummary summary = Import(state);
    EXPECT_EQ(summary.accepted, 1);
    EXPECT_EQ(state.origins[Node(102)].sequence, kMaxSequence);
    EXPECT_EQ(state.origins.count(Node(103)), 0u);
    EXPECT_NE(ReadFile("KESTRL.ERR").find("a sequence above the highest a member may use"), std::string::npos);
}

// Sets the file's time to seconds before the fake clock's reading.
void MakeOlder(const std::filesystem::path& path, int seconds) {
    const LocalTime now = TheClock().Now();
    std::tm parts{};
    parts.tm_year = now.year - 1900;
    parts.tm_mon = now.month - 1;
    parts.tm_mday = now.day;
    parts.tm_hour = now.hour;
    parts.tm_min = now.minute;
    parts.tm_sec = now.second;
    parts.tm_isdst = -1;
    const timespec when{mktime(&parts) - seconds, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A packet the mailer is still writing is left for the next run; one cut
// short that has not grown for ten minutes is refused.
TEST_F(LeagueImport, AYoungPacketCutShortWaits) {
    const LeaguePacket packet = StandingsOf(102, 6, kCidsRounds);
    const std::string bytes = SignedPacket(packet);
    const std::string cuts[] = {"", bytes.substr(0, 40), bytes.substr(0, bytes.find("Signature: ")),
                                bytes.substr(0, bytes.size() - 5)};
    for (const std::string& cut : cuts) {
        WriteFile("in/kg-21-1-102-6.klp", cut);
        MakeOlder(dir / "in/kg-21-1-102-6.klp", 60);
        LeagueState state = KnownState();
        ImportSummary summary = Import(state);
        EXPECT_EQ(summary.accepted, 0) << cut.size();
        EXPECT_EQ(summary.refused, 0) << cut.size();
        EXPECT_EQ(FilesIn("in"), std::vector<std::string>{"kg-21-1-102-6.klp"});
    }
    MakeOlder(dir / "in/kg-21-1-102-6.klp", kYoungPacketSeconds + 1);
    LeagueState state = KnownState();
    EXPECT_EQ(Import(state).refused, 1);
    WriteFile("in/kg-21-1-102-6.klp", bytes);
    EXPECT_EQ(Import(state).accepted, 1);
}

// A flood of junk leaves at most the newest kKeptRefusedFiles set aside
// and a bounded number of lines in the error log.
TEST_F(LeagueImport, AFloodOfJunkIsBounded) {
    const auto flood = [&](int from, int count) {
        for (int k = from; k < from + count; ++k) WriteFile("in/kg-21-1-103-" + std::to_string(k) + ".klp", "junk");
        LeagueState state = KnownState();
        return Import(state);
    };
    EXPECT_EQ(flood(1, static_cast<int>(kKeptRefusedFiles) + 5).refused, static_cast<int>(kKeptRefusedFiles) + 5);
    EXPECT_EQ(FilesIn("in/kestrel-refused").size(), kKeptRefusedFiles);
    const std::string log = ReadFile("KESTRL.ERR");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kToldRefusals + 1) << log;
    EXPECT_NE(log.find("refused 995 more league packets"), std::string::npos) << log;
    flood(2000, 3);
    const std::vector<std::string> kept = FilesIn("in/kestrel-refused");
    EXPECT_EQ(kept.size(), kKeptRefusedFiles);
    EXPECT_NE(std::find(kept.begin(), kept.end(), "kg-21-1-103-2002.klp"), kept.end());
}

// The same packets in any order, some twice, over one run or several,
// end in the same standings.
struct ScheduleCase {
    const char* name;
    std::vector<std::vector<int>> runs;  // packet indexes delivered before each run
};
void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

class LeagueSchedules : public LeagueImport, public ::testing::WithParamInterface<ScheduleCase> {};

const LeaguePacket kPackets[] = {
    StandingsOf(102, 3, {{80, "12-18-1993", "Cid"}}),
    StandingsOf(102, 4, {{76, "12-19-1993", "Cid"}}),
    StandingsOf(102, 5, {{71, "12-20-1993", "Cid"}, {90, "12-20-1993", "Dot"}}),
    StandingsOf(103, 2, {{69, "12-20-1993", "Fay"}}),
};

TEST_P(LeagueSchedules, EndInTheSameStandings) {
    LeagueState state;
    for (const std::vector<int>& run : GetParam().runs) {
        for (int index : run) Deliver(SignedPacket(kPackets[index]), kPackets[index]);
        const ImportSummary summary = Import(state);
        // What --league does once the state is stored.
        for (const std::string& file : summary.acceptedFiles) std::filesystem::remove(file);
    }
    LeagueState expected;
    expected.origins[Node(102)] = OriginStandings{5, kPackets[2].rounds, {}};
    expected.origins[Node(103)] = OriginStandings{2, kPackets[3].rounds, {}};
    EXPECT_EQ(LeagueStateText(state), LeagueStateText(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, LeagueSchedules,
                         ::testing::Values(ScheduleCase{"in order", {{0, 1, 2, 3}}},
                                           ScheduleCase{"one run reversed", {{3, 2, 1, 0}}},
                                           ScheduleCase{"newest first", {{2, 3}, {1, 0}}},
                                           ScheduleCase{"replayed", {{0, 1, 2, 3}, {2, 3}, {0}}},
                                           ScheduleCase{"one a run", {{1}, {0}, {3}, {2}, {2}}}),
                         CaseNames());

}  // namespace
}  // namespace kestrel::testing
