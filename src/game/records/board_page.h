// SPDX-License-Identifier: GPL-2.0-or-later
// The web page written beside a board's bulletins: one self-contained HTML5
// page in UTF-8, the board as a table in the ANSI bulletin's colours, every
// text escaped so that a name with markup shows as text.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/pc_colour.h"

namespace kestrel {

struct BoardPageColumn {
    std::string heading;
    PcColour colour;
};

// A board as its page shows it. Texts are in code page 437, as the
// bulletins hold them; rows are given in the bulletin's order, one text a
// column each, the same texts the plain bulletin's rows are made of.
struct BoardPage {
    std::string title;    // "KESTREL GOLF"
    std::string heading;  // the board's name under the title
    PcColour titleColour;
    PcColour headingColour;
    PcColour ruleColour;  // the rule under the heading, and the column headings' line
    PcColour columnHeadingColour;
    std::vector<BoardPageColumn> columns;
    std::vector<std::vector<std::string>> rows;
};

// The page's bytes: no script, nothing loaded from elsewhere.
std::string BoardPageHtml(const BoardPage& page);

// The page's file beside a bulletin's.
inline std::string BoardPagePath(const std::string& bulletinPath) { return bulletinPath + ".html"; }

}  // namespace kestrel
