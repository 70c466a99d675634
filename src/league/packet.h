// SPDX-License-Identifier: GPL-2.0-or-later
// One league packet: a member BBS's standings, signed by that BBS.
//
// A packet is a small text file of LF-ended lines, in this order:
//
//   Kestrel-Golf-League-Packet: 1
//   League: <the league's name>
//   Origin: <zone:net/node of the BBS that made it>
//   Sequence: <decimal, larger in every new packet of that BBS>
//   Created: <yyyy-mm-dd hh:mm:ss, the origin's local time>
//   Rounds: <how many Round lines follow, 0 to kMaxPacketRounds>
//   Round: <score>,<mm-dd-yyyy>,"<player name>"     (best first)
//   Holds: <how many Held lines follow, 0 to kMaxPacketHeld>
//   Held: <zone:net/node> <sequence>      (address order)
//   Signature: <Ed25519 signature, 128 lower-case hex digits>
//
// Each Held line tells the last sequence the origin took in from that
// member: a member that reads a lower one than its standings' resends
// them, and one that lost its state learns its own last sequence there.
// Version 1 packets have no Holds and Held lines; they are still read, and
// tell nothing of what their origin holds.
//
// The signature covers every byte before the "Signature: " line. The name
// is quoted as in the score file (a double quote doubled, CR and LF as "r
// and "n). The first line names the format's version; a reader refuses
// versions it does not know rather than guess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "league/keys.h"

namespace kestrel {

inline constexpr int kPacketVersion = 2;
inline constexpr int kFirstPacketVersion = 1;
inline constexpr size_t kMaxPacketRounds = 100;
// A Held line for every member of a league of this size.
inline constexpr size_t kMaxPacketHeld = 20000;
// Far above what a packet of kMaxPacketRounds long names and kMaxPacketHeld
// Held lines needs; anything bigger is not read at all.
inline constexpr size_t kMaxPacketBytes = 32 * 1024 + kMaxPacketHeld * 40;
// The highest sequence a member may use. The readers take eighteen digits;
// a sequence far below that always leaves room for a newer one.
inline constexpr uint64_t kMaxSequence = 999'999'999'999'999;
inline constexpr size_t kMaxPlayerNameBytes = 80;

struct LeagueRound {
    long score = 0;
    std::string date;  // mm-dd-yyyy
    std::string name;

    friend bool operator==(const LeagueRound&, const LeagueRound&) = default;
};

// The fewest strokes a round can take: one on each of the eighteen holes.
inline constexpr long kFewestRoundStrokes = 18;
// True when the round could have been played: a score of at least one
// stroke a hole and a date that is on the calendar.
bool IsPossibleRound(long score, std::string_view date);

// The last sequence a member took in from another.
struct HeldSequence {
    FtnAddress origin;
    uint64_t sequence = 0;

    friend bool operator==(const HeldSequence&, const HeldSequence&) = default;
};

struct LeaguePacket {
    std::string league;
    FtnAddress origin;
    uint64_t sequence = 0;
    std::string created;
    std::vector<LeagueRound> rounds;
    std::vector<HeldSequence> held;  // in address order
    int version = kPacketVersion;
};

// What a packet's Held lines tell its origin holds of member's: the
// sequence, or 0 when it holds nothing of it or does not tell (a version 1
// packet).
uint64_t HeldOf(const std::vector<HeldSequence>& held, const FtnAddress& member);

// Why a packet is not taken in. The first group is found by reading it
// alone, the rest by checking it against the league.
enum class PacketFault {
    None,
    TooLarge,
    NotAPacket,
    UnknownVersion,
    Truncated,
    Damaged,
    Unsigned,
    WrongLeague,
    UnknownOrigin,
    BadSignature,
    NotNewer,
    ImpossibleRound,
    SequenceTooLarge,
    NotARegularFile,
    NotAPacketName,
    NameMismatch,
    OwnOrigin,
    SymbolicLink,
};
// A short reason for the error log ("signature does not match ...").
const char* PacketFaultText(PacketFault fault);

// The packet's bytes in its version (kPacketVersion unless a test says
// otherwise), signed with key.
std::string EncodePacket(const LeaguePacket& packet, const SigningKey& key);

// A packet read but not yet checked: signedPart is the part the signature
// covers (it points into the bytes read).
struct ReadPacketResult {
    PacketFault fault = PacketFault::None;
    LeaguePacket packet;
    std::string_view signedPart;
    Signature signature{};
};
ReadPacketResult ReadPacket(std::string_view bytes);

// The packet's file name: "kg-<zone>-<net>-<node>-<sequence>.klp", unique
// for each origin and sequence so that no two BBSes' packets collide in an
// inbound.
std::string PacketFileName(const FtnAddress& origin, uint64_t sequence);
// The origin and sequence a file name of that form gives; false for any
// other name (the file is then not a league packet and is left alone).
bool ParsePacketFileName(std::string_view name, FtnAddress& origin, uint64_t& sequence);

}  // namespace kestrel
