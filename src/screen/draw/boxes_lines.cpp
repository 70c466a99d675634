// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/draw/boxes_lines.h"

#include <algorithm>
#include <array>

#include "screen/output/display.h"
#include "core/session_state.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

struct BoxStyle {
    char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, titleLeft, titleRight;
};

constexpr char Ch(int code) { return static_cast<char>(static_cast<unsigned char>(code)); }

BoxStyle StyleFor(int style) {
    switch (style) {
    case 1: return {Ch(218), Ch(191), Ch(192), Ch(217), Ch(179), Ch(196), Ch(180), Ch(195)};
    case 2: return {Ch(201), Ch(187), Ch(200), Ch(188), Ch(186), Ch(205), Ch(181), Ch(198)};
    case 3: return {Ch(214), Ch(183), Ch(211), Ch(189), Ch(186), Ch(196), Ch(180), Ch(195)};
    case 4: return {Ch(213), Ch(184), Ch(212), Ch(190), Ch(179), Ch(205), Ch(181), Ch(198)};
    default: return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    }
}

// A run of count copies; a box narrower than its corners has none.
std::string Run(int count, char ch) { return std::string(static_cast<size_t>(std::max(0, count)), ch); }

// Plain pieces: no blink, beep, new line, centring, case change or codes.
void Piece(const std::string& text, int foreground, int background, int row = 0, int column = 0) {
    DisplayText(text, {.Foreground = foreground, .Background = background, .Row = row, .Column = column});
}

// Darkens what lies under the cells: bright colours become their dark
// counterparts, everything else dark grey. Cells past column 80 or row 25
// do not exist and are left out.
void WriteShadow(int row, int firstColumn, int lastColumn) {
    std::string text;
    int color = 8;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        if (column > 80 || row > 25 || column < 1 || row < 1) continue;
        const Cell cell = DoorLocalCell(row, column);
        text += static_cast<char>(cell.ch);
        color = (cell.attr & 0x0f) - 8;
        if (color < 1) color = 8;
    }
    // Nothing under a shadow that lies wholly off the screen.
    if (text.empty()) return;
    Piece(text, color, 0, row, firstColumn);
}

void WriteTopSide(int top, int left, int width, const BoxStyle& style, const std::string& title, int borderForeground,
                  int borderBackground, int titleForeground, int titleBackground) {
    if (title.empty()) {
        Piece(style.topLeft + Run(width, style.horizontal) + style.topRight, borderForeground, borderBackground, top,
              left);
        return;
    }
    const std::string framed = " " + title + " ";
    const int spare = width - static_cast<int>(framed.size());
    const int run = spare / 2 - 1;
    Piece(style.topLeft + Run(run, style.horizontal) + style.titleLeft, borderForeground, borderBackground, top, left);
    Piece(framed, titleForeground, titleBackground);
    // An odd spare column goes to the right of the title.
    Piece(style.titleRight + Run(run + spare % 2, style.horizontal) + style.topRight, borderForeground,
          borderBackground);
}

struct LineChars {
    char line;
    char firstEnd;  // left end of a horizontal line, top end of a vertical one
    char lastEnd;
};

LineChars LineCharsFor(bool horizontal, int lineStyle, int endStyle) {
    const char single = horizontal ? Ch(196) : Ch(179);
    const char twin = horizontal ? Ch(205) : Ch(186);
    if (lineStyle == 2 && endStyle == 0) return {twin, 0, 0};
    if (endStyle == 0) return {single, 0, 0};
    if (lineStyle == 2 && endStyle == 1)
        return horizontal ? LineChars{twin, Ch(198), Ch(181)} : LineChars{twin, Ch(210), Ch(208)};
    if (lineStyle == 1 && endStyle == 2)
        return horizontal ? LineChars{single, Ch(199), Ch(182)} : LineChars{single, Ch(209), Ch(207)};
    if (lineStyle == 2 && endStyle == 2)
        return horizontal ? LineChars{twin, Ch(204), Ch(185)} : LineChars{twin, Ch(203), Ch(202)};
    return horizontal ? LineChars{single, Ch(195), Ch(180)} : LineChars{single, Ch(194), Ch(193)};
}

// The character a new line puts over a cell: the crossing when the cell
// holds a line of the other direction, else the plain line character.
char CrossingFor(char line, uint8_t under) {
    const auto code = static_cast<unsigned char>(line);
    switch (code) {
    case 196: return under == 186 ? Ch(215) : under == 179 ? Ch(197) : line;
    case 205: return under == 186 ? Ch(206) : under == 179 ? Ch(216) : line;
    case 179: return under == 205 ? Ch(216) : under == 196 ? Ch(197) : line;
    case 186: return under == 205 ? Ch(206) : under == 196 ? Ch(215) : line;
    default: return line;
    }
}

}  // namespace

bool DrawBox(const DrawBoxArgs& args) {
    const auto& [Top, Left, Bottom, Right, Style, BorderForeground, BorderBackground, FillForeground, FillBackground,
                 FillChar, Shadow, Title, TitleForeground, TitleBackground] = args;
    const BoxStyle style = StyleFor(Style);
    const int width = Right - Left - 1;
    const bool filled = FillForeground != 0 || FillBackground != 0;
    const bool titleFits = static_cast<int>(Title.size()) <= width - 4;
    const std::string title(titleFits ? Title : std::string_view());

    WriteTopSide(Top, Left, width, style, title, BorderForeground, BorderBackground, TitleForeground, TitleBackground);
    const std::string side(1, style.vertical);
    const std::string fill = Run(width, static_cast<char>(FillChar));
    for (int row = Top + 1; row <= Bottom - 1; ++row) {
        Piece(side, BorderForeground, BorderBackground, row, Left);
        if (filled) Piece(fill, FillForeground, FillBackground);
        Piece(side, BorderForeground, BorderBackground, row, Right);
        if (Shadow != 0) WriteShadow(row, Right + 1, Right + 2);
    }
    Piece(style.bottomLeft + Run(width, style.horizontal) + style.bottomRight, BorderForeground, BorderBackground,
          Bottom, Left);
    if (Shadow != 0) {
        WriteShadow(Bottom, Right + 1, Right + 2);
        WriteShadow(Bottom + 1, Left + 2, Right + 2);
    }
    if (filled) Console().SetColor(FillForeground, FillBackground);
    return titleFits;
}

void DrawLine(const DrawLineArgs& args) {
    auto [Row, Column, Length, Direction, EndStyle, LineStyle, Foreground, Background] = args;
    SessionState& s = Session();
    const int savedRow = s.CursorRow;
    const int savedColumn = s.CursorColumn;

    Length = std::max(Length, 2);
    Row = std::clamp(Row, 1, 22);
    Column = std::clamp(Column, 1, 80);
    const std::string direction = ToUpper(Direction);

    if (direction == "H" || direction == "V") {
        const bool horizontal = direction == "H";
        if (horizontal && Column + Length > 80) Length = 80 - Column;
        if (!horizontal && Row + Length > 23) Length = 23 - Row;
        const LineChars chars = LineCharsFor(horizontal, LineStyle, EndStyle);
        std::string text;
        for (int i = 0; i < Length; ++i) {
            const Cell under = horizontal ? DoorLocalCell(Row, Column + i) : DoorLocalCell(Row + i, Column);
            text += CrossingFor(chars.line, under.ch);
        }
        if (EndStyle != 0 && !text.empty()) {
            text.front() = chars.firstEnd;
            text.back() = chars.lastEnd;
        }
        if (horizontal) {
            Piece(text, Foreground, Background, Row, Column);
        } else {
            for (int i = 0; i < static_cast<int>(text.size()); ++i) {
                Piece(std::string(1, text[static_cast<size_t>(i)]), Foreground, Background, Row + i, Column);
            }
        }
    } else {
        NewLines(1);
        DisplayText("Invalid Direction! Must be H or V string variable.", {.Foreground = Colour(PcColour::LightRed),
                                                                           .Background = Colour(PcColour::Black),
                                                                           .Blink = true,
                                                                           .NewLineAfter = true,
                                                                           .Center = true});
    }
    DisplayText("", {.Foreground = Colour(PcColour::White),
                     .Background = Colour(PcColour::Black),
                     .Row = savedRow,
                     .Column = savedColumn});
}

}  // namespace kestrel
