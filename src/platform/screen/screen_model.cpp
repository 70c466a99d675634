// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/screen/screen_model.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrel {

namespace {

// Writes the characters into consecutive cells in one colour: sixteen at a
// time with SSE2 (characters and colours interleaved), else four cells
// (eight bytes) at a time where the cell layout allows it.
void FillCells(Cell* cells, std::string_view text, uint8_t attr) {
    size_t i = 0;
    // The word writes need the character in the low byte and the colour in the high byte of a
    // two-byte cell. The caller makes sure the cells have room for the whole text.
    if constexpr (std::endian::native == std::endian::little && sizeof(Cell) == 2 && offsetof(Cell, ch) == 0) {
#if defined(__SSE2__)
        const __m128i colours = _mm_set1_epi8(static_cast<char>(attr));
        for (; i + 16 <= text.size(); i += 16) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            // Interleaving gives c0 attr c1 attr and so on: the low half fills cells i to i + 7,
            // the high half the next eight.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(chars, colours));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(chars, colours));
        }
#endif
        // Each factor byte is 0 or 1, so nothing carries: attr 0x07 gives 0x0700070007000700, and
        // the characters go into the zero bytes.
        const uint64_t colour = 0x0100010001000100ULL * attr;
        const auto* from = reinterpret_cast<const unsigned char*>(text.data());
        for (; i + 4 <= text.size(); i += 4) {
            const uint64_t four = colour | uint64_t{from[i]} | uint64_t{from[i + 1]} << 16 |
                                  uint64_t{from[i + 2]} << 32 | uint64_t{from[i + 3]} << 48;
            std::memcpy(static_cast<void*>(cells + i), &four, sizeof four);
        }
    }
    for (; i < text.size(); ++i) cells[i] = Cell{static_cast<uint8_t>(text[i]), attr};
}

// Blanks consecutive cells in one colour, four cells at a time where the
// cell layout allows it.
void BlankCells(Cell* cells, size_t count, uint8_t attr) {
    if constexpr (std::endian::native == std::endian::little && sizeof(Cell) == 2 && offsetof(Cell, ch) == 0) {
        // For attr 0x07 each 16-bit cell is 0x0720, a space in the low byte and the colour above
        // it.
        const uint64_t four = 0x0001000100010001ULL * (uint64_t{' '} | uint64_t{attr} << 8);
        for (; count >= 4; count -= 4, cells += 4) std::memcpy(static_cast<void*>(cells), &four, sizeof four);
    }
    std::fill_n(cells, count, Cell{' ', attr});
}

}  // namespace

ScreenModel::ScreenModel() {
    cells_.fill(Cell{});
    for (int r = 0; r < kRows; ++r) rowAt_[r] = static_cast<uint8_t>(r);
}

const Cell& ScreenModel::At(int row, int col) const {
    // Positions outside the screen land on the nearest edge cell, so row 0 reads row 1.
    row = std::clamp(row, 1, kRows);
    col = std::clamp(col, 1, kCols);
    return RowCells(row)[col - 1];
}

Cell& ScreenModel::At(int row, int col) {
    // Counted as a change before the caller writes, even if it only reads. A write through a
    // reference kept past the next Present would go unnoticed.
    Touch();
    return const_cast<Cell&>(static_cast<const ScreenModel*>(this)->At(row, col));
}

void ScreenModel::MoveTo(int row, int col) {
    row_ = std::clamp(row, 1, kRows);
    col_ = std::clamp(col, 1, kCols);
    wrapPending_ = false;
    Touch();
}

void ScreenModel::SetTextArea(int top, int bottom) {
    top = std::clamp(top, 1, kRows);
    // Clamping from top keeps the area at least one row high: (10, 5) becomes rows 10 to 10.
    // ScrollAreaUp relies on this for its length.
    bottom = std::clamp(bottom, top, kRows);
    areaTop_ = top;
    areaBottom_ = bottom;
}

void ScreenModel::PutChar(uint8_t ch) {
    // The wrap is put off until another character comes, so text that exactly fills the bottom row
    // does not scroll the area, and a carriage return after it stays on the same row.
    if (wrapPending_) {
        wrapPending_ = false;
        col_ = 1;
        LineFeed();
    }
    Cell& cell = RowCells(row_)[col_ - 1];
    cell.ch = ch;
    cell.attr = attr_;
    if (col_ < kCols) {
        ++col_;
    } else {
        wrapPending_ = true;
    }
    Touch();
}

void ScreenModel::PutText(std::string_view text) {
    while (!text.empty()) {
        if (wrapPending_) {
            wrapPending_ = false;
            col_ = 1;
            LineFeed();
        }
        // Room is at least 1, so each pass makes progress. Ten characters from column 75 of 80 put
        // six on this row and, after the line feed, four on the next, leaving the cursor in column
        // 5.
        const size_t room = static_cast<size_t>(kCols - col_ + 1);
        const size_t take = std::min(text.size(), room);
        FillCells(RowCells(row_) + (col_ - 1), text.substr(0, take), attr_);
        text.remove_prefix(take);
        if (take < room) {
            col_ += static_cast<int>(take);
        } else {
            col_ = kCols;
            wrapPending_ = true;
        }
    }
    Touch();
}

void ScreenModel::CarriageReturn() {
    col_ = 1;
    wrapPending_ = false;
    Touch();
}

void ScreenModel::LineFeed() {
    wrapPending_ = false;
    // Only the bottom row of the area scrolls. A cursor below the area moves down and stops at the
    // last screen row. The column is kept, which is why the wrapping code sets it to 1 itself.
    if (row_ == areaBottom_) {
        ScrollAreaUp();
    } else if (row_ < kRows) {
        ++row_;
    }
    Touch();
}

void ScreenModel::Backspace() {
    wrapPending_ = false;
    // Moves without erasing, and stops at column 1 instead of going back to the row above.
    if (col_ > 1) --col_;
    Touch();
}

void ScreenModel::EraseToEndOfLine() {
    for (int c = col_; c <= kCols; ++c) {
        RowCells(row_)[c - 1] = Cell{' ', attr_};
    }
    Touch();
}

void ScreenModel::Clear() {
    // Every stored cell gets the same blank, so the row numbering left by earlier scrolls can stay
    // as it is.
    cells_.fill(Cell{' ', attr_});
    row_ = 1;
    col_ = 1;
    wrapPending_ = false;
    Touch();
}

// The rows of the area move up by renumbering them: the top row's cells
// become the new, blank bottom row.
void ScreenModel::ScrollAreaUp() {
    // Saved first because the move overwrites it: storage rows 0, 1, 2 become 1, 2, 0. In a
    // one-row area nothing moves and the row is just blanked.
    const uint8_t top = rowAt_[areaTop_ - 1];
    std::memmove(&rowAt_[areaTop_ - 1], &rowAt_[areaTop_], static_cast<size_t>(areaBottom_ - areaTop_));
    rowAt_[areaBottom_ - 1] = top;
    // Has to follow the renumbering; before it, this would blank the old bottom row, which now
    // shows one row higher.
    BlankCells(RowCells(areaBottom_), kCols, attr_);
    Touch();
}

ScreenImage ScreenModel::Image() const {
    ScreenImage image{};
    for (int r = 1; r <= kRows; ++r) {
        const Cell* row = RowCells(r);
        for (int c = 0; c < kCols; ++c) {
            // Rows come out in screen order whatever their storage order; 'A' in colour 0x07
            // becomes 0x0741.
            image[(r - 1) * kCols + c] = static_cast<uint16_t>(row[c].ch | (row[c].attr << 8));
        }
    }
    return image;
}

}  // namespace kestrel
