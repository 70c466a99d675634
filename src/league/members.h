// SPDX-License-Identifier: GPL-2.0-or-later
// The league's member list, as the coordinator hands it out: one member a
// line, "<zone:net/node> <public key, 64 hex digits> <BBS name>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"
#include "league/keys.h"

namespace kestrel {

struct LeagueMember {
    FtnAddress address;
    PublicKey key;
    std::string bbsName;
};

// The members in address order. Blank lines and lines starting with ';'
// are skipped; a damaged line (or a second line for an address) is told in
// problems with its number and left out, and reading goes on.
std::vector<LeagueMember> ParseMemberList(std::string_view text, std::vector<std::string>& problems);
// The member list's line for one member.
std::string MemberLine(const FtnAddress& address, const PublicKey& key, std::string_view bbsName);

// The member with this address in a list from ParseMemberList, or null.
const LeagueMember* FindMember(const std::vector<LeagueMember>& members, const FtnAddress& address);

}  // namespace kestrel
