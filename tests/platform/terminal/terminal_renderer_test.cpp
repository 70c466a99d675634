// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_renderer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/files/file_notices.h"
#include "platform/screen/screen_model.h"
#include "support/signal_scope.h"

namespace kestrel::testing {
namespace {

// The renderer drawing onto a pseudo-terminal of the given size; the test
// reads what a terminal would receive from the master side.
class RendererOnPty : public ::testing::Test {
protected:
    void Open(unsigned short rows, unsigned short cols) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        winsize size{};
        size.ws_row = rows;
        size.ws_col = cols;
        ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &size), 0);
        // The slave's line discipline must pass the bytes as sent.
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
    }
    void TearDown() override {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    // Everything the terminal has received so far.
    std::string Received() {
        std::string bytes;
        char chunk[4096];
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }

    static void Write(ScreenModel& screen, int row, int col, uint8_t attr, const std::string& cp437) {
        screen.MoveTo(row, col);
        screen.SetAttribute(attr);
        for (char ch : cp437) screen.PutChar(static_cast<uint8_t>(ch));
    }

    // Fills the terminal's buffers as a sysop's terminal after Ctrl-S or a
    // pane nobody reads: the master is not read, so it takes no more.
    void FillUp() {
        const int writer = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        const std::string block(4096, 'f');
        // The kernel moves bytes on between its buffers after a write: full
        // is when the terminal stays unwritable for a while.
        for (pollfd p{writer, POLLOUT, 0}; poll(&p, 1, 100) > 0; p.revents = 0) {
            while (write(writer, block.data(), block.size()) > 0) {
            }
        }
        close(writer);
    }

    // Runs a step that must not wait for the terminal. A step that does
    // hang in a write is freed by reading the terminal, and fails.
    void Returns(const std::function<void()>& step) {
        auto done = std::async(std::launch::async, step);
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
        ADD_FAILURE() << "the step waited for a terminal that takes no output";
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) Received();
    }

    int master_ = -1;
    int slave_ = -1;
};

// The notices the sysop is given, for one test.
struct CapturedNotices {
    std::vector<std::string> lines;
    CapturedNotices() {
        SetFileNoticeHandler([this](std::string_view text) { lines.emplace_back(text); });
    }
    ~CapturedNotices() { SetFileNoticeHandler(nullptr); }
};

TEST_F(RendererOnPty, CodePage437ArrivesAsUtf8InPcColours) {
    Open(25, 80);
    ScreenModel screen;
    Write(screen, 3, 10, 0x1e, "\xc9\xcd\xbb Hi \xdb\xb0");  // yellow on blue
    TerminalRenderer renderer(slave_, TerminalCaps::PlainAnsi());
    renderer.Render(screen);
    const std::string got = Received();
    EXPECT_NE(got.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Hi \xe2\x96\x88\xe2\x96\x91"), std::string::npos);
    // Bright yellow on an 8-colour terminal: bold brown (ANSI 33) on blue (ANSI 44).
    EXPECT_NE(got.find("\x1b[0;1;33;44m"), std::string::npos);
}

TEST_F(RendererOnPty, OnlyChangedCellsAreSentAgain) {
    Open(25, 80);
    ScreenModel screen;
    Write(screen, 1, 1, 0x07, "The first row stays as it is");
    TerminalRenderer renderer(slave_, TerminalCaps::PlainAnsi());
    renderer.Render(screen);
    Received();

    renderer.Render(screen);
    EXPECT_EQ(Received(), "") << "nothing changed";

    Write(screen, 12, 40, 0x07, "X");
    renderer.Render(screen);
    const std::string got = Received();
    EXPECT_NE(got.find("\x1b[12;40HX"), std::string::npos);
    EXPECT_EQ(got.find("first row"), std::string::npos);
    EXPECT_LT(got.size(), 40u);
}

TEST_F(RendererOnPty, CellsBeyondASmallTerminalAreNotDrawn) {
    Open(20, 60);
    ScreenModel screen;
    Write(screen, 10, 55, 0x07, "abcdefghij");  // columns 55 to 64
    Write(screen, 22, 1, 0x07, "below the terminal");
    TerminalRenderer renderer(slave_, TerminalCaps::PlainAnsi());
    renderer.Render(screen);
    const std::string got = Received();
    EXPECT_NE(got.find("abcdef"), std::string::npos);
    EXPECT_EQ(got.find("abcdefg"), std::string::npos);
    EXPECT_EQ(got.find("below"), std::string::npos);
}

// A terminal that takes no output is skipped, with one notice, and drawn
// whole again once it takes output.
TEST_F(RendererOnPty, ATerminalThatTakesNothingIsSkipped) {
    Open(25, 80);
    CapturedNotices notices;
    ScreenModel screen;
    TerminalRenderer renderer(slave_, TerminalCaps::PlainAnsi());
    renderer.SetStallLimitMs(0);
    renderer.Render(screen);
    FillUp();
    Write(screen, 5, 1, 0x07, std::string(2000, 'a'));
    Returns([&] { renderer.Render(screen); });
    Write(screen, 6, 1, 0x07, "second");
    Returns([&] {
        renderer.Render(screen);
        renderer.Bell();
    });
    EXPECT_EQ(notices.lines,
              std::vector<std::string>{
                  "Kestrel Golf: the sysop's console takes no output; its screen is skipped until it does"});

    Received();  // the sysop scrolls on: the terminal takes output again
    Write(screen, 7, 1, 0x07, "third");
    renderer.Render(screen);
    const std::string got = Received();
    EXPECT_NE(got.find("\x1b[0m\x1b[H\x1b[2J"), std::string::npos) << "drawn whole";
    EXPECT_NE(got.find("second"), std::string::npos);
    EXPECT_NE(got.find("third"), std::string::npos);
}

// SIGTERM or a hang-up ends a wait for the terminal at once, however long
// the renderer would wait otherwise.
TEST_F(RendererOnPty, AHangupSignalEndsTheWaitForTheTerminal) {
    Open(25, 80);
    SignalScope signals;
    ScreenModel screen;
    TerminalRenderer renderer(slave_, TerminalCaps::PlainAnsi());
    renderer.SetStallLimitMs(600'000);
    FillUp();
    raise(SIGTERM);
    Write(screen, 5, 1, 0x07, std::string(2000, 'a'));
    Returns([&] {
        renderer.Render(screen);
        renderer.Finish();
    });
}

}  // namespace
}  // namespace kestrel::testing
