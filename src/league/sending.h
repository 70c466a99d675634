// SPDX-License-Identifier: GPL-2.0-or-later
// Sending this BBS's standings into the mailer's outbound, and a hub's
// passing on of the packets it takes in.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "league/config.h"
#include "league/import.h"
#include "league/members.h"
#include "league/packet.h"
#include "league/standings_store.h"

namespace kestrel {

// Put before every line told on standard error.
inline constexpr const char* kMessagePrefix = "kestrel-golf: ";

struct SendSummary {
    int sent = 0;  // destinations this run's own packet was handed to the mailer for
    int forwarded = 0;
    int busy = 0;
    int failed = 0;  // packets not queued, and destinations whose flow file could not be written
    bool keyMissing = false;
    std::set<FtnAddress> sentTo;
    std::set<FtnAddress> queuedTo;  // destinations this run queued packets for
    uint64_t caughtUpWith = 0;      // the members' highest sequence of this BBS, when above the state's
};

// The hub's copy of each origin's latest packet taken in, in the door
// directory: "KESTRL.LGK/<zone>-<net>-<node>".
inline constexpr const char* kKeptPacketsDirectory = "KESTRL.LGK";
// Standings not sent for this long are sent again, to every destination.
inline constexpr int64_t kResendAfterSeconds = 24 * 60 * 60;

// Makes one new packet of this BBS's standings (signed with the key of
// SecretKey), with what it holds of every other member's, for every
// destination that has not had them as they are now, whose packet taken in
// shows it lacks them, or that has had nothing for a day: the hub alone
// when there is one and this is not it, else every other member. When a
// member holds a later sequence of this BBS than the state knows (the
// state was lost), the run goes on from that sequence and sends to all.
// Problems are added to errors.
void SendOwnStandings(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                      const std::vector<LeagueRound>& ownRounds, const ImportSummary& taken, LeagueState& state,
                      SendSummary& summary, std::string& errors);

// For a hub: passes its kept packets on to every member whose packet shows
// it lacks them (one that joined late or lost its state).
void PassOnWhatMembersLack(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                           const ImportSummary& taken, const LeagueState& state, SendSummary& summary,
                           std::string& errors);

// Lists the queued packets in the flow files of the members this run
// queued packets for and of those the state notes as unlisted (of every
// member when the state does not track them yet); a destination that is
// busy or fails stays noted for the next run.
void AttachQueued(const LeagueConfig& config, const std::vector<LeagueMember>& members, LeagueState& state,
                  SendSummary& summary, std::string& errors);

// For a hub, the handler that passes each accepted packet on, unchanged,
// to every member other than its origin, and keeps it for members that
// lack it later; for any other member, none.
AcceptedPacketHandler ForwardingHandler(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        SendSummary& summary, std::string& errors);

}  // namespace kestrel
