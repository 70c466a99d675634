/*
 * Turns a screen of cells into escape sequences and UTF-8 and writes them to the descriptor it was
 * given. Update compares the cells with shadow_, its copy of what was last sent, and returns the
 * bytes for the difference, which Render passes through Send to WriteAll. The remembered
 * attribute, position and cursor visibility carry over between calls, so sequences that would
 * change nothing are left out. Update records cells as shown before they are written, so its bytes
 * must reach the terminal in order; Invalidate forces a full redraw.
 */
#include "platform/terminal_renderer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/cp437.h"

namespace kestrel {

namespace {

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Carries on after a partial write from the count already done. When a non-blocking descriptor is
// full, it waits up to a second for room and tries again; the poll result is ignored because the
// next write decides.
void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the sysop's terminal is gone; the door goes on headless
        }
    }
}

}  // namespace

TerminalRenderer::TerminalRenderer(int fd, TerminalCaps caps, int rows, int cols)
    : fd_(fd), caps_(std::move(caps)) {
    // Both dimensions are replaced when either is missing, and the defaults stay if the terminal
    // reports no size.
    if (rows <= 0 || cols <= 0) {
        winsize size{};
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            rows = size.ws_row;
            cols = size.ws_col;
        }
    }
    if (rows > 0) rows_ = std::min(rows, ScreenModel::kRows);
    if (cols > 0) cols_ = std::min(cols, ScreenModel::kCols);
    terminalRows_ = rows > 0 ? rows : ScreenModel::kRows;
}

// Attribute 0x9f is blinking, foreground 15 on background 1: 0;5;97;44 with 16 colours,
// 0;1;5;37;44 with fewer, where bold stands in for bright.
void TerminalRenderer::AppendAttribute(std::string& out, uint8_t attr) {
    if (attr_ == attr) return;
    const int foreground = attr & 0x0f;
    const int background = (attr >> 4) & 0x07;
    const bool bright = foreground >= 8;
    out += "\x1b[0";
    if (bright && caps_.colors < 16) out += ";1";
    if (attr & 0x80) out += ";5";
    const int base = bright && caps_.colors >= 16 ? 90 : 30;
    out += ";" + std::to_string(base + kAnsiColor[foreground & 7]);
    out += ";" + std::to_string(40 + kAnsiColor[background]);
    out += "m";
    attr_ = attr;
}

// Whether a changed cell follows within a few columns: rewriting the
// unchanged cells between is shorter than addressing the cursor again.
bool TerminalRenderer::ChangeSoonAfter(const ScreenModel& screen, int row, int col) const {
    constexpr int kShortGap = 6;
    for (int c = col + 1; c <= std::min(col + kShortGap, cols_); ++c) {
        if (!(screen.At(row, c) == shadow_[(row - 1) * ScreenModel::kCols + (c - 1)])) return true;
    }
    return false;
}

std::string TerminalRenderer::Update(const ScreenModel& screen) {
    std::string out;
    if (!valid_) {
        out += caps_.resetAttributes;
        out += caps_.clearScreen;
        attr_ = -1;
        row_ = col_ = 0;
    }
    for (int r = 1; r <= rows_; ++r) {
        for (int c = 1; c <= cols_; ++c) {
            const Cell& cell = screen.At(r, c);
            Cell& seen = shadow_[(r - 1) * ScreenModel::kCols + (c - 1)];
            // An unchanged cell is still written when the cursor is on it and a change lies at
            // most six columns ahead, which saves a MoveTo.
            if (valid_ && cell == seen && !(row_ == r && col_ == c && ChangeSoonAfter(screen, r, c))) continue;
            if (row_ != r || col_ != c) out += caps_.MoveTo(r, c);
            AppendAttribute(out, cell.attr);
            AppendUtf8(out, Cp437ToUnicode(cell.ch));
            seen = cell;
            row_ = r;
            // After the last column the terminal's cursor may wait to wrap;
            // address it afresh.
            col_ = c < cols_ ? c + 1 : 0;
        }
    }
    valid_ = true;

    const bool visible = screen.CursorVisible();
    if (visible) {
        // The model's cursor may lie beyond a smaller terminal, so it is held to the last drawn
        // row and column.
        const int row = std::min(screen.Row(), rows_);
        const int col = std::min(screen.Column(), cols_);
        if (row_ != row || col_ != col) {
            out += caps_.MoveTo(row, col);
            row_ = row;
            col_ = col;
        }
    }
    if (cursorShown_ != (visible ? 1 : 0)) {
        out += visible ? caps_.showCursor : caps_.hideCursor;
        cursorShown_ = visible ? 1 : 0;
    }
    return out;
}

void TerminalRenderer::Send(const std::string& bytes) {
    if (!bytes.empty()) WriteAll(fd_, bytes);
}

void TerminalRenderer::Render(const ScreenModel& screen) { Send(Update(screen)); }

void TerminalRenderer::Bell() { Send("\a"); }

void TerminalRenderer::Invalidate() {
    valid_ = false;
    cursorShown_ = -1;
}

// Zeroing the position and attribute makes a later Update address the cursor and set colours
// afresh, since a shell may have used the terminal in between.
std::string TerminalRenderer::Farewell() {
    std::string out = caps_.resetAttributes;
    attr_ = -1;
    if (terminalRows_ > ScreenModel::kRows) {
        out += caps_.MoveTo(ScreenModel::kRows + 1, 1);
    } else {
        out += caps_.MoveTo(terminalRows_, 1);
        out += "\r\n";
    }
    row_ = col_ = 0;
    out += caps_.showCursor;
    cursorShown_ = 1;
    return out;
}

}  // namespace kestrel
