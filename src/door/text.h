// Small text helpers shared by the door, the drop files and the game.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// Removes leading and trailing blanks (code 32 only, as the BBS files mean).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Letters a-z folded to upper (or lower) case; other bytes unchanged.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

}  // namespace kestrel
