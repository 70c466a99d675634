// SPDX-License-Identifier: GPL-2.0-or-later
// The local screen's reference copy: 80 x 25 cells of code page 437 bytes
// and PC attributes (foreground bits 0-3, background bits 4-6, blink bit 7),
// the cursor, its visibility, the drawing colour and the text area that
// scrolls. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrel {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// The PC text screen image: character in the low byte, attribute in the high.
using ScreenImage = std::array<uint16_t, 2000>;

class ScreenModel {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    ScreenModel();

    const Cell& At(int row, int col) const;
    Cell& At(int row, int col);

    int Row() const { return row_; }
    int Column() const { return col_; }
    bool CursorVisible() const { return cursorVisible_; }
    uint8_t Attribute() const { return attr_; }
    int AreaTop() const { return areaTop_; }
    int AreaBottom() const { return areaBottom_; }

    // Cursor moves are clamped to the screen.
    void MoveTo(int row, int col);
    void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
    void SetAttribute(uint8_t attr) { attr_ = attr; }
    // The region that scrolls when a line end passes its bottom row.
    void SetTextArea(int top, int bottom);

    // Writes one character at the cursor in the drawing colour and advances;
    // the wrap to the next row happens when the next character arrives, so
    // writing the bottom-right cell does not scroll.
    void PutChar(uint8_t ch);
    // PutChar for each byte of a run of text, row by row.
    void PutText(std::string_view text);
    void CarriageReturn();
    void LineFeed();
    void Backspace();
    void EraseToEndOfLine();
    // Blanks the whole screen in the drawing colour and homes the cursor.
    void Clear();
    void ScrollAreaUp();

    ScreenImage Image() const;

    // Bumped on every change; lets a renderer skip work when nothing moved.
    uint64_t Version() const { return version_; }

private:
    void Touch() { ++version_; }
    // The cells of a screen row (1 to kRows).
    Cell* RowCells(int row) { return &cells_[rowAt_[row - 1] * kCols]; }
    const Cell* RowCells(int row) const { return &cells_[rowAt_[row - 1] * kCols]; }

    std::array<Cell, kRows * kCols> cells_{};
    // Where each screen row's cells are kept, so that a scroll moves row
    // numbers rather than cells.
    std::array<uint8_t, kRows> rowAt_{};
    int row_ = 1;
    int col_ = 1;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    uint8_t attr_ = 0x07;
    int areaTop_ = 1;
    int areaBottom_ = 23;
    uint64_t version_ = 0;
};

}  // namespace kestrel
