// SPDX-License-Identifier: GPL-2.0-or-later
// Taking in the league packets that the mailer left in the inbound. Only
// files named like league packets are looked at; other mail stays as it is.
// A packet is taken in when it belongs to this league, comes from a member,
// carries that member's signature and is newer than the last one taken in
// from there: then that member's standings are replaced whole. Any other
// packet changes nothing, is moved to "<inbound>/kestrel-refused/" (the
// newest kKeptRefusedFiles are kept) and the reason goes to the door's
// error log (the first kToldRefusals of a run one by one, the rest in one
// line). A packet that is cut short but still young is left for the next
// run: the mailer may still be writing it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "league/config.h"
#include "league/members.h"
#include "league/packet.h"
#include "league/standings_store.h"
#include "platform/files/file_errors.h"

namespace kestrel {

inline constexpr const char* kRefusedDirectory = "kestrel-refused";
inline constexpr size_t kKeptRefusedFiles = 1000;
inline constexpr int kToldRefusals = 10;
// How long a packet cut short may still be in the making.
inline constexpr int64_t kYoungPacketSeconds = 10 * 60;

// The checks on a packet that was read whole, against the league as it is:
// None when it may be taken in. Also refuses a packet whose file name names
// another origin or sequence, and one from this BBS itself.
PacketFault CheckPacket(const ReadPacketResult& read, const FtnAddress& nameOrigin, uint64_t nameSequence,
                        const LeagueConfig& config, const std::vector<LeagueMember>& members, const LeagueState& state);

struct ImportSummary {
    int accepted = 0;
    int refused = 0;
    // For each member whose signed packets came in this run, by its latest
    // of them (taken in or not newer): the last sequence of this BBS it
    // holds, and (for a hub) the origins whose latest standings it lacks.
    std::map<FtnAddress, uint64_t> heldOfOursBy;
    std::map<FtnAddress, std::vector<FtnAddress>> lackingBy;
    // The highest sequence of this BBS that a member says it took in.
    uint64_t highestHeldOfOurs = 0;
    // The members heard from (packets taken in) and refused, for the state's
    // links.
    std::map<FtnAddress, MemberLink> heard;
    std::map<FtnAddress, uint64_t> refusedFrom;
    // Accepted packet files: removed from the inbound once the new state is
    // stored, so that a failed store takes nothing away.
    std::vector<std::string> acceptedFiles;
    // Failed when the inbound could not be looked at; its reason is the
    // sentence the sysop is told.
    FileResult inboundListed;
};

// Called with each accepted packet's origin, file name and bytes (a hub
// passes them on unchanged).
using AcceptedPacketHandler =
    std::function<void(const FtnAddress& origin, const std::string& fileName, std::string_view bytes)>;

// Takes in every league packet of the inbound in order of origin and
// sequence, so that the result does not hang on the order they came in.
// Each file is read and dropped before the next.
ImportSummary ImportInbound(const LeagueConfig& config, const std::vector<LeagueMember>& members, LeagueState& state,
                            const AcceptedPacketHandler& onAccepted);

// Notes in the state's links what the run heard from each member: when
// its latest packet was taken in, what it holds of this BBS's, and how
// many of its packets were refused since.
void NoteWhatWasHeard(const ImportSummary& summary, LeagueState& state);

}  // namespace kestrel
