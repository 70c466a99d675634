// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/board_page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_names.h"

namespace kestrel::testing {
namespace {

BoardPage SmallBoard(std::vector<std::vector<std::string>> rows) {
    return {.title = "KESTREL GOLF",
            .heading = "Leader Board",
            .titleColour = PcColour::LightMagenta,
            .headingColour = PcColour::LightCyan,
            .ruleColour = PcColour::LightGrey,
            .columnHeadingColour = PcColour::Brown,
            .columns = {{"Player", PcColour::LightMagenta}, {"Score", PcColour::Cyan}},
            .rows = std::move(rows)};
}

TEST(BoardPage, ASmallBoardIsThisDocument) {
    const std::string expected =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>KESTREL GOLF - Leader Board</title>\n"
        "<style>\n"
        "body { margin: 2em auto; max-width: 64em; background: #000000; color: #aaaaaa;"
        " font-family: \"DejaVu Sans Mono\", \"Courier New\", monospace; }\n"
        "h1, h2 { margin: 0.2em; font-size: 1.2em; font-weight: normal; text-align: center; }\n"
        "h1 { color: #ff55ff; }\n"
        "h2 { color: #55ffff; padding-bottom: 0.5em; border-bottom: 2px solid #aaaaaa; }\n"
        "table { margin: 1em auto; border-collapse: collapse; }\n"
        "th { color: #aa5500; font-weight: normal; text-align: left; border-bottom: 1px solid #aaaaaa; }\n"
        "th, td { padding: 0.1em 1.2em; white-space: pre; }\n"
        ".c0 { color: #ff55ff; }\n"
        ".c1 { color: #00aaaa; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1>KESTREL GOLF</h1>\n"
        "<h2>Leader Board</h2>\n"
        "<table>\n"
        "<thead>\n"
        "<tr><th>Player</th><th>Score</th></tr>\n"
        "</thead>\n"
        "<tbody>\n"
        "<tr><td class=\"c0\">Zed</td><td class=\"c1\"> 69</td></tr>\n"
        "<tr><td class=\"c0\">Ann</td><td class=\"c1\"> 81</td></tr>\n"
        "</tbody>\n"
        "</table>\n"
        "</body>\n"
        "</html>\n";
    // The rows in the order given, not sorted again.
    EXPECT_EQ(BoardPageHtml(SmallBoard({{"Zed", " 69"}, {"Ann", " 81"}})), expected);
}

struct TextCase {
    const char* what;
    std::string cp437;
    std::string html;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.what; }

class BoardPageText : public ::testing::TestWithParam<TextCase> {};

// Every text of the page, the names, the board's name and the column
// headings, is text to the browser and UTF-8 on the page.
TEST_P(BoardPageText, IsEscapedEverywhere) {
    const TextCase& c = GetParam();
    BoardPage board = SmallBoard({{c.cp437, " 70"}});
    board.heading = "League Board - " + c.cp437;
    board.columns[0].heading = c.cp437;
    const std::string page = BoardPageHtml(board);
    EXPECT_NE(page.find("<tr><td class=\"c0\">" + c.html + "</td><td class=\"c1\"> 70</td></tr>\n"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<title>KESTREL GOLF - League Board - " + c.html + "</title>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("<h2>League Board - " + c.html + "</h2>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><th>" + c.html + "</th><th>Score</th></tr>\n"), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoardPageText,
    ::testing::Values(TextCase{"less than", "a<b", "a&lt;b"}, TextCase{"greater than", "a>b", "a&gt;b"},
                      TextCase{"ampersand", "R&D", "R&amp;D"}, TextCase{"an entity stays text", "&amp;", "&amp;amp;"},
                      TextCase{"double quote", "\"Q\"", "&quot;Q&quot;"},
                      TextCase{"single quote", "O'Hara", "O&#39;Hara"},
                      TextCase{"script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
                      TextCase{"image", "<img src=x onerror='a()'>", "&lt;img src=x onerror=&#39;a()&#39;&gt;"},
                      TextCase{"accent", "Jos\x82", "Jos\xC3\xA9"},
                      TextCase{"sharp s",
                               "Stra\xE1"
                               "e",
                               "Stra\xC3\x9F"
                               "e"},
                      TextCase{"block and box", "\xB0\xC4\xDB", "\xE2\x96\x91\xE2\x94\x80\xE2\x96\x88"},
                      TextCase{"high bytes", "\x80\xFF", "\xC3\x87\xC2\xA0"},
                      TextCase{"a nul shows blank", std::string("a\0b", 3), "a b"}),
    CaseNames());

}  // namespace
}  // namespace kestrel::testing
