// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/scorecard.h"

#include "screen/output/display.h"
#include "core/text.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {
constexpr int kCardRow = 19;
constexpr int kScoreColour = 15;
constexpr int kTwoDigitHoleColour = 14;
}  // namespace

std::string CardNumberText(long value, int width) {
    const auto cells = static_cast<size_t>(width);
    std::string text = NumberText(value);
    if (text.size() <= cells) return text;
    text = std::to_string(value);
    if (text.size() <= cells) return text;
    return std::string(cells, '*');
}

void ShowHoleOnCard(int strokes, int column) {
    const std::string text = CardNumberText(strokes, kCardHoleWidth);
    const int colour = NumberText(strokes).size() > static_cast<size_t>(kCardHoleWidth) ? kTwoDigitHoleColour
                                                                                        : kScoreColour;
    DisplayText(text, {.Foreground = colour,
                       .Background = Colour(PcColour::Black),
                       .Row = kCardRow,
                       .Column = column,
                       .NewLineAfter = true});
}

void ShowTotalOnCard(long total, int column) {
    DisplayText(CardNumberText(total, kCardTotalWidth), {.Foreground = kScoreColour,
                                                         .Background = Colour(PcColour::Black),
                                                         .Row = kCardRow,
                                                         .Column = column,
                                                         .NewLineAfter = true});
}

void ShowNameOnCard(std::string_view name) {
    DisplayText(VisibleText(name, kCardNameWidth), {.Foreground = Colour(PcColour::White),
                                                    .Background = Colour(PcColour::Black),
                                                    .Row = kCardRow,
                                                    .Column = kCardNameColumn,
                                                    .NewLineAfter = true});
}

}  // namespace kestrel
