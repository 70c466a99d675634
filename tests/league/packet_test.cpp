// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/packet.h"

#include <cctype>
#include <functional>
#include <ostream>

#include "league/league_fixture.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

LeaguePacket TwoRoundsHoldingTwo() {
    LeaguePacket packet = StandingsOf(101, 7, {{70, "12-20-1993", "Ann \"Ace\" Walker"}, {72, "12-21-1993", "Bob"}});
    packet.held = {{Node(102), 5}, {Node(103), 1234567890}};
    return packet;
}
const LeaguePacket kTwoRounds = TwoRoundsHoldingTwo();

TEST(LeaguePacket, WritesTheDocumentedLinesAndReadsThemBack) {
    const std::string bytes = SignedPacket(kTwoRounds);
    const std::string body =
        "Kestrel-Golf-League-Packet: 2\n"
        "League: Test League\n"
        "Origin: 21:1/101\n"
        "Sequence: 7\n"
        "Created: 1993-12-21 10:00:00\n"
        "Rounds: 2\n"
        "Round: 70,12-20-1993,\"Ann \"\"Ace\"\" Walker\"\n"
        "Round: 72,12-21-1993,\"Bob\"\n"
        "Holds: 2\n"
        "Held: 21:1/102 5\n"
        "Held: 21:1/103 1234567890\n";
    ASSERT_EQ(bytes.substr(0, body.size()), body);
    EXPECT_EQ(bytes.substr(body.size(), 11), "Signature: ");
    EXPECT_EQ(bytes.size(), body.size() + 11 + 128 + 1);

    const ReadPacketResult read = ReadPacket(bytes);
    ASSERT_EQ(read.fault, PacketFault::None);
    EXPECT_EQ(read.packet.league, "Test League");
    EXPECT_EQ(read.packet.origin, Node(101));
    EXPECT_EQ(read.packet.sequence, 7u);
    EXPECT_EQ(read.packet.rounds, kTwoRounds.rounds);
    EXPECT_EQ(read.packet.held, kTwoRounds.held);
    EXPECT_EQ(HeldOf(read.packet.held, Node(103)), 1234567890u);
    EXPECT_EQ(HeldOf(read.packet.held, Node(104)), 0u);
    EXPECT_EQ(read.signedPart, body);
    EXPECT_TRUE(SignatureMatches(read.signedPart, read.signature, KeyOfNode(101)->Public()));
    EXPECT_FALSE(SignatureMatches(read.signedPart, read.signature, KeyOfNode(102)->Public()));
}

// A member that has not upgraded yet still sends the first version: read,
// telling nothing of what it holds.
TEST(LeaguePacket, TheFirstVersionIsStillRead) {
    LeaguePacket packet = kTwoRounds;
    packet.version = 1;
    const std::string bytes = SignedPacket(packet);
    EXPECT_EQ(bytes.find("Hold"), std::string::npos);
    const ReadPacketResult read = ReadPacket(bytes);
    ASSERT_EQ(read.fault, PacketFault::None);
    EXPECT_EQ(read.packet.version, 1);
    EXPECT_EQ(read.packet.rounds, kTwoRounds.rounds);
    EXPECT_EQ(read.packet.held, std::vector<HeldSequence>{});
}

TEST(LeaguePacket, PossibleRoundsAreTakenIn) {
    for (const char* date : {"02-29-1996", "02-29-2000", "12-31-2026", "01-01-0001"}) {
        EXPECT_TRUE(IsPossibleRound(18, date)) << date;
    }
    EXPECT_FALSE(IsPossibleRound(18, "02-29-1900"));
}

TEST(LeaguePacket, NamesWithLineBreaksStayOnTheirLine) {
    const LeaguePacket packet = StandingsOf(101, 1, {{70, "12-20-1993", "Two\r\nLines"}});
    const ReadPacketResult read = ReadPacket(SignedPacket(packet));
    ASSERT_EQ(read.fault, PacketFault::None);
    EXPECT_EQ(read.packet.rounds, packet.rounds);
}

struct FaultCase {
    const char* name;
    std::function<std::string(std::string)> damage;  // from a good packet's bytes
    PacketFault fault;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

class PacketFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PacketFaults, FoundByReading) {
    const std::string good = SignedPacket(kTwoRounds);
    EXPECT_EQ(ReadPacket(GetParam().damage(good)).fault, GetParam().fault);
}

const size_t kSignatureAt = SignedPacket(kTwoRounds).find("Signature: ");

INSTANTIATE_TEST_SUITE_P(
    Table, PacketFaults,
    ::testing::Values(
        FaultCase{"empty file", [](std::string) { return std::string(); }, PacketFault::NotAPacket},
        FaultCase{"other mail", [](std::string) { return std::string("AREA:FIDOGOLF\nhello\n"); },
                  PacketFault::NotAPacket},
        FaultCase{"cut in the first line", [](std::string s) { return s.substr(0, 12); }, PacketFault::Truncated},
        FaultCase{"cut in the header", [](std::string s) { return s.substr(0, 60); }, PacketFault::Truncated},
        FaultCase{"cut after a round", [](std::string s) { return s.substr(0, s.find("Round: 72")); },
                  PacketFault::Truncated},
        FaultCase{"cut in the signature", [](std::string s) { return s.substr(0, s.size() - 20); },
                  PacketFault::Truncated},
        FaultCase{"no signature", [](std::string s) { return s.substr(0, kSignatureAt); }, PacketFault::Unsigned},
        FaultCase{"signature not hex", [](std::string s) { return s.replace(kSignatureAt + 11, 2, "zz"); },
                  PacketFault::Damaged},
        FaultCase{"signature in upper case",
                  [](std::string s) {
                      for (size_t k = kSignatureAt + 11; k < s.size(); ++k)
                          s[k] = static_cast<char>(std::toupper(s[k]));
                      return s;
                  },
                  PacketFault::Damaged},
        FaultCase{"line after the signature", [](std::string s) { return s + "Round: 60,12-20-1993,\"Eve\"\n"; },
                  PacketFault::Damaged},
        FaultCase{"a later version", [](std::string s) { return Replace(s, "Packet: 2", "Packet: 3"); },
                  PacketFault::UnknownVersion},
        FaultCase{"version zero", [](std::string s) { return Replace(s, "Packet: 2", "Packet: 0"); },
                  PacketFault::UnknownVersion},
        FaultCase{"no Holds line", [](std::string s) { return Replace(s, "Holds: 2\n", ""); }, PacketFault::Damaged},
        FaultCase{"fewer Held lines than told", [](std::string s) { return Replace(s, "Holds: 2", "Holds: 3"); },
                  PacketFault::Damaged},
        FaultCase{"Held lines out of order",
                  [](std::string s) { return Replace(s, "Held: 21:1/103", "Held: 21:1/100"); }, PacketFault::Damaged},
        FaultCase{"Held sequence zero-led", [](std::string s) { return Replace(s, "21:1/102 5", "21:1/102 05"); },
                  PacketFault::Damaged},
        FaultCase{"fields out of order", [](std::string s) { return Replace(s, "League: ", "Leagues: "); },
                  PacketFault::Damaged},
        FaultCase{"bad origin", [](std::string s) { return Replace(s, "21:1/101", "21:1"); }, PacketFault::Damaged},
        FaultCase{"sequence zero", [](std::string s) { return Replace(s, "Sequence: 7", "Sequence: 0"); },
                  PacketFault::Damaged},
        FaultCase{"negative sequence", [](std::string s) { return Replace(s, "Sequence: 7", "Sequence: -7"); },
                  PacketFault::Damaged},
        FaultCase{"more rounds told than sent", [](std::string s) { return Replace(s, "Rounds: 2", "Rounds: 3"); },
                  PacketFault::Damaged},
        FaultCase{"too many rounds told", [](std::string s) { return Replace(s, "Rounds: 2", "Rounds: 101"); },
                  PacketFault::Damaged},
        FaultCase{"score not a number", [](std::string s) { return Replace(s, "Round: 70", "Round: 7x"); },
                  PacketFault::Damaged},
        FaultCase{"date not a date", [](std::string s) { return Replace(s, "12-20-1993", "1993-12-20"); },
                  PacketFault::Damaged},
        FaultCase{"no stroke at all", [](std::string s) { return Replace(s, "Round: 70", "Round: 0"); },
                  PacketFault::ImpossibleRound},
        FaultCase{"fewer strokes than holes", [](std::string s) { return Replace(s, "Round: 70", "Round: 17"); },
                  PacketFault::ImpossibleRound},
        FaultCase{"date off the calendar", [](std::string s) { return Replace(s, "12-20-1993", "13-45-1993"); },
                  PacketFault::ImpossibleRound},
        FaultCase{"29 February of a common year", [](std::string s) { return Replace(s, "12-20-1993", "02-29-1993"); },
                  PacketFault::ImpossibleRound},
        FaultCase{"day 31 of a 30-day month", [](std::string s) { return Replace(s, "12-20-1993", "04-31-1993"); },
                  PacketFault::ImpossibleRound},
        FaultCase{"year zero", [](std::string s) { return Replace(s, "12-20-1993", "12-20-0000"); },
                  PacketFault::ImpossibleRound},
        FaultCase{"open quote", [](std::string s) { return Replace(s, "\"Bob\"", "\"Bob"); }, PacketFault::Damaged},
        FaultCase{"CR LF line ends",
                  [](std::string s) { return Replace(s, "League: Test League\n", "League: Test League\r\n"); },
                  PacketFault::Damaged},
        FaultCase{"over the size limit", [](std::string s) { return s + std::string(kMaxPacketBytes, 'x'); },
                  PacketFault::TooLarge}),
    CaseNames());

struct FileNameCase {
    const char* label;
    const char* name;
    bool isPacket;
    FtnAddress origin;
    uint64_t sequence;
};
void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.label; }

class PacketFileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(PacketFileNames, OnlyLeagueForm) {
    FtnAddress origin;
    uint64_t sequence = 0;
    ASSERT_EQ(ParsePacketFileName(GetParam().name, origin, sequence), GetParam().isPacket);
    if (!GetParam().isPacket) return;
    EXPECT_EQ(origin, GetParam().origin);
    EXPECT_EQ(sequence, GetParam().sequence);
}

INSTANTIATE_TEST_SUITE_P(Table, PacketFileNames,
                         ::testing::Values(FileNameCase{"plain", "kg-21-1-101-17.klp", true, {21, 1, 101}, 17},
                                           FileNameCase{"upper case", "KG-2-300-4660-9.KLP", true, {2, 300, 4660}, 9},
                                           FileNameCase{"no sequence", "kg-21-1-101.klp", false, {}, 0},
                                           FileNameCase{"leading zero", "kg-21-1-101-017.klp", false, {}, 0},
                                           FileNameCase{"zone zero", "kg-0-1-101-1.klp", false, {}, 0},
                                           FileNameCase{"other suffix", "kg-21-1-101-1.klp.tmp", false, {}, 0},
                                           FileNameCase{"extra part", "kg-21-1-101-1-2.klp", false, {}, 0},
                                           FileNameCase{"other mail", "0000abcd.pkt", false, {}, 0}),
                         CaseNames());

TEST(LeaguePacket, FileNameIsUniquePerOriginAndSequence) {
    EXPECT_EQ(PacketFileName(Node(101), 17), "kg-21-1-101-17.klp");
    EXPECT_NE(PacketFileName({21, 11, 1}, 17), PacketFileName({21, 1, 11}, 17));
}

}  // namespace
}  // namespace kestrel::testing
