// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers on the scorecard's bottom row. Every number stays inside its own
// cells, so that none covers a divider or the card's frame: a hole has two
// columns, each total three.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

inline constexpr int kCardHoleWidth = 2;
inline constexpr int kCardTotalWidth = 3;
// The player's name stands from column 5 up to the divider at column 29.
inline constexpr int kCardNameColumn = 5;
inline constexpr int kCardNameWidth = 29 - kCardNameColumn;

// The number for a cell of `width` columns: with its sign place (" 7",
// " 72") when that fits, else its digits alone ("11", "126"), else '*'
// across the cell.
std::string CardNumberText(long value, int width);
// A hole's strokes at its column; a hole of ten or more fills both columns
// with its digits and is shown in yellow, so that it stands apart from its
// neighbours.
void ShowHoleOnCard(int strokes, int column);
// A nine-hole or round total at its column.
void ShowTotalOnCard(long total, int column);
// The caller's name in the card's name cell, cut to fit it.
void ShowNameOnCard(std::string_view name);

}  // namespace kestrel
