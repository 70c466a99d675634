// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/status.h"

#include "league/league_time.h"

namespace kestrel {

namespace {

std::string HoldingText(const MemberLink& link, const LeagueState& state) {
    if (state.standingsSequence == 0) return "nothing sent yet";
    if (!link.toldHeld) return "may lack this BBS's latest standings";
    return link.heldOfOurs >= state.standingsSequence ? "has this BBS's latest standings"
                                                      : "lacks this BBS's latest standings";
}

std::string MemberStatusLine(const LeagueMember& member, const LeagueState& state) {
    const auto found = state.links.find(member.address);
    const MemberLink link = found != state.links.end() ? found->second : MemberLink{};
    return AddressText(member.address) + " " + member.bbsName + ": last packet " +
           (link.heardAt != 0 ? LocalSecondsText(link.heardAt) : std::string("never")) + "; " +
           HoldingText(link, state) + "; " + std::to_string(link.refusedSince) + " refused since";
}

}  // namespace

std::string LeagueStatusText(const LeagueConfig& config, const std::vector<LeagueMember>& members,
                             const LeagueState& state) {
    std::string text;
    for (const LeagueMember& member : members) {
        text += member.address == config.address ? AddressText(member.address) + " " + member.bbsName + ": this BBS"
                                                 : MemberStatusLine(member, state);
        text += "\n";
    }
    return text;
}

}  // namespace kestrel
