// SPDX-License-Identifier: GPL-2.0-or-later
// What the league runs keep between them, in "KESTRL.LGS" in the door
// directory: the last sequence number this BBS used, the first sequence
// that carried its standings as they are, a fingerprint of the standings
// last sent to each destination, and for every origin the last sequence
// taken in with that origin's best rounds, what it holds of this BBS's,
// when it was last heard from and how many of its packets were refused
// since.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "league/packet.h"
#include "platform/files/file_errors.h"

namespace kestrel {

inline constexpr const char* kLeagueStateFile = "KESTRL.LGS";
// How many rounds of each origin are kept: as many as a board shows.
inline constexpr size_t kKeptRoundsPerOrigin = 15;

struct OriginStandings {
    uint64_t sequence = 0;
    std::vector<LeagueRound> rounds;  // best first, at most kKeptRoundsPerOrigin
    // The "Round: " lines as read from the state file (a part of the
    // LeagueState's readText), each with its line end, while rounds is
    // empty: they are read only where a board needs them and written back
    // as they are, so that a run costs little more than reading the state
    // however many origins it holds.
    std::string_view storedRounds;
};

// Hands each round of the standings to take: the stored ones only when
// worth says a round of that score could matter (a stored line that cannot
// be read is left out).
void ForEachRound(const OriginStandings& standings, const std::function<bool(long score)>& worth,
                  const std::function<void(LeagueRound&& round)>& take);

// What this BBS heard from a member, for its sysop.
struct MemberLink {
    int64_t heardAt = 0;  // LocalSeconds of the run that took in its latest packet; 0: never
    // The last sequence of this BBS that the member's latest packet says it
    // took in; told only when toldHeld (packets of version 1 do not).
    bool toldHeld = false;
    uint64_t heldOfOurs = 0;
    uint64_t refusedSince = 0;  // its packets refused since the latest taken in
};

struct LeagueState {
    uint64_t lastSequence = 0;
    // The first packet that carried this BBS's standings as they are, and
    // their fingerprint: a member holding that sequence or a later one has
    // them.
    uint64_t standingsSequence = 0;
    std::string standingsDigest;
    std::map<FtnAddress, std::string> sentDigests;
    std::map<FtnAddress, OriginStandings> origins;
    std::map<FtnAddress, MemberLink> links;
    // Destinations whose queue holds packets their flow file may not list
    // yet (the mailer was busy with them, or listing failed); the others'
    // queues are looked at only when a run queues something for them. A
    // state without queuesTracked (from before) has every queue looked at.
    std::set<FtnAddress> unlisted;
    bool queuesTracked = false;
    // The text the state was read from, which the origins' storedRounds
    // point into.
    std::shared_ptr<const std::string> readText;
};

// The best rounds of a list, best first, at most kKeptRoundsPerOrigin; equal
// scores keep the earlier date first, then the name, so that every member
// orders them alike.
std::vector<LeagueRound> BestRounds(std::vector<LeagueRound> rounds);
// True when a ranks before b on a league board.
bool RanksBefore(const LeagueRound& a, const LeagueRound& b);

std::string LeagueStateText(const LeagueState& state);
// Lines that cannot be used are added to problems and skipped (round lines
// are looked at when they are used: see ForEachRound).
LeagueState ParseLeagueState(std::string text, std::vector<std::string>& problems);

// The state file at path; a missing file is an empty state.
FileResult ReadLeagueState(const std::string& path, LeagueState& state, std::vector<std::string>& problems);
// Replaced whole (a temporary file renamed into place).
FileResult WriteLeagueState(const std::string& path, const LeagueState& state);

}  // namespace kestrel
