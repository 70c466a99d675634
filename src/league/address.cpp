// SPDX-License-Identifier: GPL-2.0-or-later
#include "league/address.h"

#include <charconv>

namespace kestrel {

namespace {

constexpr int kLargestPart = 32767;

// A decimal number up to the separator (or the end when separator is 0).
bool TakeNumber(std::string_view& text, char separator, int& value) {
    const size_t end = separator == '\0' ? text.size() : text.find(separator);
    if (end == std::string_view::npos || end == 0 || end > 5) return false;
    const std::string_view digits = text.substr(0, end);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || value < 0 || value > kLargestPart) return false;
    text.remove_prefix(separator == '\0' ? end : end + 1);
    return true;
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
    FtnAddress address;
    if (!TakeNumber(text, ':', address.zone) || !TakeNumber(text, '/', address.net) ||
        !TakeNumber(text, '\0', address.node) || address.zone == 0) {
        return std::nullopt;
    }
    return address;
}

std::string AddressText(const FtnAddress& address) {
    return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" + std::to_string(address.node);
}

}  // namespace kestrel
