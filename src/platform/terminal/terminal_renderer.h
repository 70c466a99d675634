// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the 80 x 25 screen model in the top-left corner of a real terminal
// as UTF-8, sending only the cells that changed since the last Render.
//
// The terminal is the sysop's view, never the caller's: it may stop taking
// output (Scroll Lock or Ctrl-S, a stalled SSH session, a pane nobody
// reads), and the game must go on. Writes go through a non-blocking
// descriptor of the renderer's own; one that cannot be finished within
// kStallLimitMs, or before a hang-up signal, is given up. The screen is
// then skipped, with one notice, until the terminal takes output again,
// and drawn whole at that point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/console.h"
#include "platform/terminal/terminal_caps.h"

namespace kestrel {

// How a bounded write to a terminal ended.
enum class TerminalWrite { Done, Stalled, Interrupted, Gone };

// A non-blocking descriptor of its own on the terminal fd is open on (so
// that the flag changes nothing for the others sharing fd), or -1.
int OpenNonBlockingTwin(int fd);

// Writes bytes to a non-blocking descriptor, waiting while the terminal is
// full at most limitMs in all; a hang-up signal ends the wait at once.
TerminalWrite WriteWithin(int fd, std::string_view bytes, int64_t limitMs);

class TerminalRenderer final : public ScreenRenderer {
public:
    static constexpr int64_t kStallLimitMs = 1000;

    // rows and cols: the terminal's size (0: ask the descriptor); cells
    // beyond it are not drawn.
    TerminalRenderer(int fd, TerminalCaps caps, int rows = 0, int cols = 0);
    ~TerminalRenderer() override;
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;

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
    // True while the screen is skipped: the terminal took no output.
    bool Skipping() const { return skipping_; }
    void SetStallLimitMs(int64_t ms) { stallLimitMs_ = ms; }

private:
    void AppendAttribute(std::string& out, uint8_t attr);
    bool ChangeSoonAfter(const ScreenModel& screen, int row, int col) const;
    void Send(const std::string& bytes);
    // Whether the terminal may be written to now; a skipped one that takes
    // output again is drawn whole.
    bool MayWrite();

    int fd_;
    int writeFd_;  // fd_, or a non-blocking twin of it
    bool ownWriteFd_ = false;
    int64_t stallLimitMs_ = kStallLimitMs;
    bool skipping_ = false;  // a write was given up; the screen waits
    bool gone_ = false;      // the terminal is closed or failed
    bool noted_ = false;     // the sysop has been told once
    TerminalCaps caps_;
    int rows_ = ScreenModel::kRows;
    int cols_ = ScreenModel::kCols;
    int terminalRows_ = ScreenModel::kRows;
    std::array<Cell, ScreenModel::kRows * ScreenModel::kCols> shadow_{};
    bool valid_ = false;     // shadow_ matches the terminal
    int attr_ = -1;          // attribute the terminal draws with, -1 unknown
    int row_ = 0, col_ = 0;  // terminal cursor, 0 unknown
    int cursorShown_ = -1;   // -1 unknown
};

}  // namespace kestrel
