// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_renderer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/screen/cp437.h"
#include "platform/files/file_notices.h"
#include "platform/host/signals.h"
#include "platform/host/clock.h"

namespace kestrel {

namespace {

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr const char* kSkippedNotice =
    "Kestrel Golf: the sysop's console takes no output; its screen is skipped until it does";
constexpr const char* kGoneNotice = "Kestrel Golf: the sysop's console failed; the door goes on without it";

int64_t NowMs() { return SteadyMs(); }

}  // namespace

int OpenNonBlockingTwin(int fd) {
    if (fd < 0 || !isatty(fd)) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

TerminalWrite WriteWithin(int fd, std::string_view bytes, int64_t limitMs) {
    const int64_t start = NowMs();
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (HangupSignalled()) return TerminalWrite::Interrupted;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return TerminalWrite::Gone;
        const int64_t left = limitMs - (NowMs() - start);
        if (left <= 0) return TerminalWrite::Stalled;
        pollfd p[2] = {{fd, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
        const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (HangupSignalled()) return TerminalWrite::Interrupted;
        if (ready > 0 && (p[0].revents & (POLLERR | POLLNVAL))) return TerminalWrite::Gone;
    }
    return TerminalWrite::Done;
}

TerminalRenderer::TerminalRenderer(int fd, TerminalCaps caps, int rows, int cols)
    : fd_(fd), writeFd_(fd), caps_(std::move(caps)) {
    const int twin = OpenNonBlockingTwin(fd);
    if (twin >= 0) {
        writeFd_ = twin;
        ownWriteFd_ = true;
    }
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

TerminalRenderer::~TerminalRenderer() {
    if (ownWriteFd_) close(writeFd_);
}

bool TerminalRenderer::MayWrite() {
    if (gone_) return false;
    if (!skipping_) return true;
    pollfd p{writeFd_, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return false;
    skipping_ = false;
    return true;
}

void TerminalRenderer::Send(const std::string& bytes) {
    if (bytes.empty() || !MayWrite()) return;
    const TerminalWrite end = WriteWithin(writeFd_, bytes, stallLimitMs_);
    if (end == TerminalWrite::Done) return;
    // What the terminal shows is not known now: the next drawing is whole.
    Invalidate();
    gone_ = end == TerminalWrite::Gone;
    skipping_ = !gone_;
    if (end == TerminalWrite::Interrupted || noted_) return;  // the door is ending anyway
    noted_ = true;
    FileNotice(gone_ ? kGoneNotice : kSkippedNotice);
}

void TerminalRenderer::Render(const ScreenModel& screen) {
    if (MayWrite()) Send(Update(screen));
}

void TerminalRenderer::Bell() { Send("\a"); }

void TerminalRenderer::Invalidate() {
    valid_ = false;
    cursorShown_ = -1;
}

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
