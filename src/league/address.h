// SPDX-License-Identifier: GPL-2.0-or-later
// A node address of a FidoNet-style network, "zone:net/node".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct FtnAddress {
    int zone = 0;
    int net = 0;
    int node = 0;

    friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
    friend auto operator<=>(const FtnAddress&, const FtnAddress&) = default;
};

// "21:1/101"; zone 1..32767, net 0..32767, node 0..32767 (the mailers'
// 16-bit fields), nothing else on the text. Points are not league members.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string AddressText(const FtnAddress& address);

}  // namespace kestrel
