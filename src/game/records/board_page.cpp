// SPDX-License-Identifier: GPL-2.0-or-later
// The board's web page: its style from the PC palette, its texts escaped.
#include "game/records/board_page.h"

#include <array>
#include <string_view>

#include "platform/screen/cp437.h"

namespace kestrel {

namespace {

// The PC's text colours as a VGA card shows them, in PcColour's order.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string Css(PcColour colour) { return kPalette.at(static_cast<size_t>(colour)); }

// A code page 437 text as UTF-8 that an HTML parser takes as text only,
// in an element or in an attribute's value.
std::string Escaped(std::string_view cp437) {
    std::string out;
    for (const char c : Cp437ToUtf8(cp437)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Style(const BoardPage& page) {
    const std::string rule = Css(page.ruleColour);
    std::string css =
        "body { margin: 2em auto; max-width: 64em; background: #000000; color: #aaaaaa;"
        " font-family: \"DejaVu Sans Mono\", \"Courier New\", monospace; }\n"
        "h1, h2 { margin: 0.2em; font-size: 1.2em; font-weight: normal; text-align: center; }\n"
        "h1 { color: " +
        Css(page.titleColour) +
        "; }\n"
        "h2 { color: " +
        Css(page.headingColour) + "; padding-bottom: 0.5em; border-bottom: 2px solid " + rule +
        "; }\n"
        "table { margin: 1em auto; border-collapse: collapse; }\n"
        "th { color: " +
        Css(page.columnHeadingColour) + "; font-weight: normal; text-align: left; border-bottom: 1px solid " + rule +
        "; }\n"
        "th, td { padding: 0.1em 1.2em; white-space: pre; }\n";
    for (size_t k = 0; k < page.columns.size(); ++k) {
        css += ".c" + std::to_string(k) + " { color: " + Css(page.columns[k].colour) + "; }\n";
    }
    return css;
}

std::string Table(const BoardPage& page) {
    std::string html = "<table>\n<thead>\n<tr>";
    for (const BoardPageColumn& column : page.columns) html += "<th>" + Escaped(column.heading) + "</th>";
    html += "</tr>\n</thead>\n<tbody>\n";
    for (const std::vector<std::string>& row : page.rows) {
        html += "<tr>";
        for (size_t k = 0; k < row.size(); ++k) {
            html += "<td class=\"c" + std::to_string(k) + "\">" + Escaped(row[k]) + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

}  // namespace

std::string BoardPageHtml(const BoardPage& page) {
    // The policy keeps a page that some later change gets wrong from
    // running or fetching anything: only its own style applies.
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           Escaped(page.title) + " - " + Escaped(page.heading) +
           "</title>\n"
           "<style>\n" +
           Style(page) +
           "</style>\n"
           "</head>\n"
           "<body>\n"
           "<h1>" +
           Escaped(page.title) +
           "</h1>\n"
           "<h2>" +
           Escaped(page.heading) + "</h2>\n" + Table(page) +
           "</body>\n"
           "</html>\n";
}

}  // namespace kestrel
