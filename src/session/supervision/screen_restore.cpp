// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/screen_restore.h"

#include "core/session_state.h"
#include "screen/output/display.h"
#include "screen/draw/line_clear.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

void RestoreScreen(const ScreenImage& Cells) {
    ClearScreen(Colour(PcColour::Black));
    struct Colors {
        int foreground;
        int background;
        bool blink;
        bool operator==(const Colors&) const = default;
    };
    const auto colorsOf = [&](size_t index) {
        const int attr = Cells[index] >> 8;
        return Colors{attr & 0x0f, (attr >> 4) & 0x07, ((attr >> 7) & 0x01) != 0};
    };
    const auto write = [](const std::string& text, const Colors& c, bool newLine) {
        DisplayText(
            text, {.Foreground = c.foreground, .Background = c.background, .Blink = c.blink, .NewLineAfter = newLine});
    };

    Colors current = colorsOf(0);
    for (int row = 1; row <= 23; ++row) {
        std::string run;
        for (int column = 1; column <= ScreenModel::kCols; ++column) {
            const size_t index = static_cast<size_t>((row - 1) * ScreenModel::kCols + (column - 1));
            const char ch = static_cast<char>(Cells[index] & 0xff);
            const Colors colors = colorsOf(index);
            if (colors == current) {
                run += ch;
                continue;
            }
            write(run, current, false);
            write(std::string(1, ch), colors, false);
            current = colors;
            run.clear();
        }
        write(run, current, row < 23);
    }
}

InterruptedScreen SaveInterruptedScreen() {
    SessionState& s = Session();
    InterruptedScreen saved;
    saved.cells = SaveScreen();
    saved.row = s.CursorRow;
    saved.column = s.CursorColumn;
    saved.skipInputNewLine = s.SkipInputNewLine;
    s.SkipInputNewLine = 0;
    return saved;
}

void PutBackInterruptedScreen(const InterruptedScreen& saved) {
    SessionState& s = Session();
    RestoreScreen(saved.cells);
    s.CursorRow = saved.row;
    s.CursorColumn = saved.column;
    DisplayText("", {.Foreground = Colour(PcColour::White),
                     .Background = Colour(PcColour::Black),
                     .Row = s.CursorRow,
                     .Column = s.CursorColumn});
    s.SkipInputNewLine = saved.skipInputNewLine;
}

}  // namespace kestrel
