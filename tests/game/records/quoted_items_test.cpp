// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/quoted_items.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrel::testing {
namespace {

TEST(DelimitedItems, QuotedAndBareItemsSplitAtCommasOutsideQuotes) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> good = {
        {"\"12-21-1993\",\"Smith, John\",1", {"12-21-1993", "Smith, John", "1"}},
        {" \"a\"\"b\" , 2 ", {"a\"b", "2"}},
        {"\"x\"r\"n\"", {"x\r\n"}},
        {"plain", {"plain"}},
        {"\"\"", {""}},
        {"a,", {"a", ""}},
    };
    std::vector<std::string> items;
    for (const auto& [line, expected] : good) {
        EXPECT_TRUE(ReadDelimitedItems(line, items)) << line;
        EXPECT_EQ(items, expected) << line;
    }
    for (const std::string bad : {"\"open", "\"a\" b", "a\"b", "\"a\"\"", "\"a\",\"b"}) {
        EXPECT_FALSE(ReadDelimitedItems(bad, items)) << bad;
    }
}

}  // namespace
}  // namespace kestrel::testing
