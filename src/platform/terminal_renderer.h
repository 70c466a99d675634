// Draws the 80 x 25 screen model in the top-left corner of a real terminal
// as UTF-8, sending only the cells that changed since the last Render.
#pragma once

#include <array>
#include <string>

#include "platform/console.h"
#include "platform/terminal_caps.h"

namespace kestrel {

class TerminalRenderer final : public ScreenRenderer {
public:
    // rows and cols: the terminal's size (0: ask the descriptor); cells
    // beyond it are not drawn.
    TerminalRenderer(int fd, TerminalCaps caps, int rows = 0, int cols = 0);

    void Render(const ScreenModel& screen) override;
    void Bell() override;
    void Invalidate() override;

    // The bytes that bring the terminal up to date; Render writes them.
    std::string Update(const ScreenModel& screen);
    // Leaves the terminal usable for a shell prompt: colours reset, cursor
    // shown on a fresh line below the door's screen.
    std::string Farewell();
    void Finish() { Send(Farewell()); }
    int Rows() const { return rows_; }

private:
    void AppendAttribute(std::string& out, uint8_t attr);
    bool ChangeSoonAfter(const ScreenModel& screen, int row, int col) const;
    void Send(const std::string& bytes);

    int fd_;
    TerminalCaps caps_;
    int rows_ = ScreenModel::kRows;
    int cols_ = ScreenModel::kCols;
    int terminalRows_ = ScreenModel::kRows;
    std::array<Cell, ScreenModel::kRows * ScreenModel::kCols> shadow_{};
    bool valid_ = false;       // shadow_ matches the terminal
    int attr_ = -1;            // attribute the terminal draws with, -1 unknown
    int row_ = 0, col_ = 0;    // terminal cursor, 0 unknown
    int cursorShown_ = -1;     // -1 unknown
};

}  // namespace kestrel
