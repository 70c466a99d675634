// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/members.h"

#include <algorithm>

#include "core/text.h"

namespace kestrel {

namespace {

// The next blank-separated word of text, taken off its front.
std::string_view TakeWord(std::string_view& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// Why a member line cannot be used, or "" when member is filled.
std::string ReadMemberLine(std::string_view line, LeagueMember& member) {
    const auto address = ParseFtnAddress(TakeWord(line));
    if (!address) return "no address zone:net/node first";
    member.address = *address;
    if (!ParsePublicKey(TakeWord(line), member.key)) return "no public key of 64 hex digits after the address";
    member.bbsName = Trim(std::string(line.substr(std::min(line.find_first_not_of(" \t"), line.size()))));
    if (member.bbsName.empty()) return "no BBS name after the key";
    return "";
}

}  // namespace

std::vector<LeagueMember> ParseMemberList(std::string_view text, std::vector<std::string>& problems) {
    std::vector<LeagueMember> members;
    members.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (int number = 1; !text.empty(); ++number) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view content = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t last = content.find_last_not_of(" \t\r");
        content = content.substr(0, last == std::string_view::npos ? 0 : last + 1);
        const size_t first = content.find_first_not_of(" \t");
        if (first == std::string_view::npos || content[first] == ';') continue;
        LeagueMember member;
        std::string why = ReadMemberLine(content, member);
        // Lists are mostly in address order: a member after the last one is
        // simply added.
        const bool lastInOrder = members.empty() || members.back().address < member.address;
        if (why.empty() && !lastInOrder && FindMember(members, member.address) != nullptr) {
            why = "a second line for the address";
        }
        if (!why.empty()) {
            problems.push_back("line " + std::to_string(number) + " left out: " + why + ": \"" +
                               EscapedExcerpt(content, 60) + "\"");
        } else if (lastInOrder) {
            members.push_back(std::move(member));
        } else {
            // Kept in order so that look-ups halve the list.
            members.insert(std::upper_bound(members.begin(), members.end(), member,
                                            [](const LeagueMember& a, const LeagueMember& b) {
                                                return a.address < b.address;
                                            }),
                           std::move(member));
        }
    }
    return members;
}

std::string MemberLine(const FtnAddress& address, const PublicKey& key, std::string_view bbsName) {
    return AddressText(address) + " " + PublicKeyText(key) + " " + std::string(bbsName);
}

const LeagueMember* FindMember(const std::vector<LeagueMember>& members, const FtnAddress& address) {
    const auto it = std::lower_bound(members.begin(), members.end(), address,
                                     [](const LeagueMember& m, const FtnAddress& a) { return m.address < a; });
    return it != members.end() && it->address == address ? &*it : nullptr;
}

}  // namespace kestrel
