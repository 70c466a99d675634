// SPDX-License-Identifier: GPL-2.0-or-later
// What --league-status tells a sysop: one line per member of the member
// list, from what the league runs kept.
#pragma once

#include <string>
#include <vector>

#include "league/config.h"
#include "league/members.h"
#include "league/standings_store.h"

namespace kestrel {

// One line per member, in address order:
//   "<address> <BBS name>: last packet <yyyy-mm-dd hh:mm:ss | never>;
//    <has | lacks | may lack> this BBS's latest standings; <n> refused since"
// ("this BBS" on its own line). Whether a member has the standings is known
// from its latest packet; one of the first packet version does not tell.
std::string LeagueStatusText(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                             const LeagueState& state);

}  // namespace kestrel
