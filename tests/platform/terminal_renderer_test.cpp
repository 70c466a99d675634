#include "platform/terminal_renderer.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/screen_model.h"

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

    int master_ = -1;
    int slave_ = -1;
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

}  // namespace
}  // namespace kestrel::testing
