// SPDX-License-Identifier: GPL-2.0-or-later
// Sending this BBS's standings into the mailer's outbound, and a hub's
// passing on of the packets it takes in.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "game/league/config.h"
#include "game/league/import.h"
#include "game/league/members.h"
#include "game/league/packet.h"
#include "game/league/standings_store.h"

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
};

// Makes one new packet of this BBS's standings (signed with the key of
// SecretKey) for every destination that has not had them as they are now:
// the hub alone when there is one and this is not it, else every other
// member. Problems are added to errors.
void SendOwnStandings(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                      const std::vector<LeagueRound>& ownRounds, LeagueState& state, SendSummary& summary,
                      std::string& errors);

// Lists every queued packet in the flow files of the members.
void AttachQueued(const LeagueConfig& config, const std::vector<LeagueMember>& members, SendSummary& summary,
                  std::string& errors);

// For a hub, the handler that passes each accepted packet on, unchanged,
// to every member other than its origin; for any other member, none.
AcceptedPacketHandler ForwardingHandler(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                                        SendSummary& summary, std::string& errors);

}  // namespace kestrel
