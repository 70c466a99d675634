// SPDX-License-Identifier: GPL-2.0-or-later
// The items of a line of the game's text files (the score file, the play
// log, the league's files): quoted texts, comma-separated items, whole
// numbers and dates as they are written and read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// A text item as written for later reading: in double quotes, a double quote
// inside written twice, a carriage return as `"r` and a line feed as `"n`,
// so that any name reads back whole and cannot break a record or a line.
std::string QuotedItem(std::string_view text);
// Splits one line into its comma-separated items, quoted (escapes undone) or
// bare (blanks around them dropped). False when the line is not well formed.
bool ReadDelimitedItems(std::string_view line, std::vector<std::string>& items);
// The value of a text of one to nine decimal digits and nothing else.
bool WholeNumberValue(std::string_view text, long& value);
// True for a date text of the form mm-dd-yyyy.
bool IsDateText(std::string_view text);

}  // namespace kestrel
