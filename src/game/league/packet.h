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
//   Signature: <Ed25519 signature, 128 lower-case hex digits>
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

#include "game/league/address.h"
#include "game/league/keys.h"

namespace kestrel {

inline constexpr int kPacketVersion = 1;
// Far above what a packet of kMaxPacketRounds long names needs; anything
// bigger is not read at all.
inline constexpr size_t kMaxPacketBytes = 32 * 1024;
inline constexpr size_t kMaxPacketRounds = 100;
inline constexpr size_t kMaxPlayerNameBytes = 80;

struct LeagueRound {
    long score = 0;
    std::string date;  // mm-dd-yyyy
    std::string name;

    friend bool operator==(const LeagueRound&, const LeagueRound&) = default;
};

struct LeaguePacket {
    std::string league;
    FtnAddress origin;
    uint64_t sequence = 0;
    std::string created;
    std::vector<LeagueRound> rounds;
};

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
    NameMismatch,
    OwnOrigin,
    SymbolicLink,
};
// A short reason for the error log ("signature does not match ...").
const char* PacketFaultText(PacketFault fault);

// The packet's bytes, signed with key.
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
