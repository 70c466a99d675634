// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's keys, a lost carrier and the sysop's terminal, end to end: the
// real binary with a caller on one pseudo-terminal and the sysop's console
// (an xterm) on another.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/screen/ansi_interpreter.h"
#include "platform/screen/screen_model.h"
#include "support/case_names.h"
#include "support/pty_harness.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

// What an xterm shows: enough of one to read the door's screen back from the
// bytes the renderer sent, and to tell how it leaves the terminal.
class XtermScreen {
public:
    XtermScreen() { Clear(); }

    void Feed(std::string_view bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto ch = static_cast<unsigned char>(bytes[i]);
            if (ch == 0x1b) {
                i = Escape(bytes, i);
            } else if (ch == '\r') {
                column_ = 1;
                wrapPending_ = false;
            } else if (ch == '\n') {
                LineFeed();
            } else if (ch == '\b') {
                if (column_ > 1) --column_;
                wrapPending_ = false;
            } else if (ch >= 0x20 && (ch < 0x80 || ch >= 0xC0)) {
                // One cell per character; characters beyond ASCII show as '?'.
                Put(ch < 0x80 ? static_cast<char>(ch) : '?');
            }
        }
    }

    std::string Row(int row, int from = 1, int to = 80) const {
        return rows_[static_cast<size_t>(row - 1)].substr(static_cast<size_t>(from - 1),
                                                          static_cast<size_t>(to - from + 1));
    }
    bool CursorVisible() const { return cursorVisible_; }
    bool AttributesReset() const { return attributesReset_; }
    bool ScrollRegionSet() const { return scrollRegionSet_; }

private:
    void Clear() { rows_.fill(std::string(80, ' ')); }

    void LineFeed() {
        wrapPending_ = false;
        if (row_ < 25) {
            ++row_;
            return;
        }
        for (size_t r = 0; r + 1 < rows_.size(); ++r) rows_[r] = rows_[r + 1];
        rows_.back() = std::string(80, ' ');
    }

    void Put(char ch) {
        if (wrapPending_) {
            column_ = 1;
            LineFeed();
        }
        rows_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = ch;
        if (column_ < 80) {
            ++column_;
        } else {
            wrapPending_ = true;
        }
    }

    // Returns the index of the sequence's last byte.
    size_t Escape(std::string_view bytes, size_t at) {
        if (at + 1 >= bytes.size()) return at;
        const char kind = bytes[at + 1];
        if (kind == '(' || kind == ')') return std::min(at + 2, bytes.size() - 1);  // character set
        if (kind != '[') return at + 1;
        size_t i = at + 2;
        std::string params;
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
               static_cast<unsigned char>(bytes[i]) <= 0x3F) {
            params += bytes[i];
            ++i;
        }
        if (i >= bytes.size()) return bytes.size() - 1;
        Csi(params, bytes[i]);
        return i;
    }

    static int Number(const std::string& text, size_t index, int fallback) {
        size_t start = 0;
        for (size_t n = 0; n < index; ++n) {
            start = text.find(';', start);
            if (start == std::string::npos) return fallback;
            ++start;
        }
        const size_t end = text.find(';', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        return part.empty() ? fallback : std::stoi(part);
    }

    void Csi(const std::string& params, char final) {
        if (!params.empty() && params[0] == '?') {
            if (params.find("25") != std::string::npos && (final == 'h' || final == 'l')) cursorVisible_ = final == 'h';
            return;
        }
        switch (final) {
        case 'H':
        case 'f':
            row_ = std::clamp(Number(params, 0, 1), 1, 25);
            column_ = std::clamp(Number(params, 1, 1), 1, 80);
            wrapPending_ = false;
            break;
        case 'J':
            if (Number(params, 0, 0) == 2) Clear();
            break;
        case 'K':
            for (int c = column_; c <= 80; ++c) rows_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(c - 1)] = ' ';
            break;
        case 'm': attributesReset_ = params.empty() || params == "0"; break;
        case 'r': scrollRegionSet_ = !params.empty(); break;
        default: break;
        }
    }

    std::array<std::string, 25> rows_;
    int row_ = 1;
    int column_ = 1;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    bool attributesReset_ = true;
    bool scrollRegionSet_ = false;
};

constexpr int kDoorSysLines = 32;

// Counts how often a file of the door's directory is put in place (written
// to a temporary file and renamed, or written directly).
class FileWrites {
public:
    explicit FileWrites(const std::string& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWrites() {
        if (fd_ >= 0) close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }
    // Puts of this name since the last call (or the start).
    int Count(const std::string& name) {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    const std::string file = event->name;
                    // A rename brings a whole file; a direct write counts on close.
                    if (event->mask & IN_MOVED_TO) ++puts_[file];
                    else if (event->mask & IN_CLOSE_WRITE) ++closes_[file];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return puts_[name] + closes_[name];
    }

private:
    int fd_ = -1;
    std::map<std::string, int> puts_;
    std::map<std::string, int> closes_;
};

class SupervisionOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        door.WriteFile("DOOR.SYS", CallerDoorSys());
        // Today's play log: a missing one sends the caller back, and one of
        // another day holds the first round up while it is started afresh.
        WriteDoorSetup(door, "DOOR.SYS");
        door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
        // The sysop's terminal as a login shell leaves it: cooked, echoing.
        console = open(door.ConsoleSlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(console, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(console, &t), 0);
        t.c_iflag |= ICRNL;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        t.c_cc[VMIN] = 1;
        ASSERT_EQ(tcsetattr(console, TCSANOW, &t), 0);
    }

    void TearDown() override {
        if (console >= 0) close(console);
        if (callerLine >= 0) close(callerLine);
    }

    // FOSSIL mode: the caller's terminal as a BBS hands it over, cooked and
    // echoing, so that the test can tell whether the door gives it back so.
    void CookCallerLine() {
        callerLine = open(door.CallerSlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(callerLine, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(callerLine, &t), 0);
        t.c_iflag |= ICRNL;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        ASSERT_EQ(tcsetattr(callerLine, TCSANOW, &t), 0);
    }

    bool CallerLineRaw() const {
        termios t{};
        return tcgetattr(callerLine, &t) == 0 && !(t.c_lflag & (ICANON | ECHO | ISIG));
    }

    void ExpectCallerLineRestored() const {
        termios t{};
        ASSERT_EQ(tcgetattr(callerLine, &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ISIG);
        EXPECT_TRUE(t.c_oflag & OPOST);
    }

    // Start-up up to the title's Press-ENTER prompt, with the sysop's screen
    // drawn.
    void StartAtTitle(PtyHarness::Line line = PtyHarness::Line::Uart) {
        if (line == PtyHarness::Line::Fossil) {
            door.Start({"KESTRL.CFG", "FD"}, line);
        } else {
            door.Start({"KESTRL.CFG"});
        }
        ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
        door.WriteCaller("\x1b[1;1R");
        ASSERT_TRUE(door.ReadCallerUntil("Presents", kTimeoutMs)) << door.CallerOutput();
        ASSERT_TRUE(door.ReadCallerUntil("ENTER", kTimeoutMs)) << door.CallerOutput();
        ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
            return s.Row(25).find("HOME=Help") != std::string::npos;
        })) << Screen().Row(25);
    }

    // A local run (no caller, no ANSI query to wait for) up to the title's
    // Press-ENTER prompt; the credits have one on the same row, but not the
    // title's "Presents".
    void StartLocalAtTitle() {
        door.Start({"KESTRL.CFG", "LOCAL"});
        ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
            return s.Row(25).find("HOME=Help") != std::string::npos && s.Row(23).find("ENTER") != std::string::npos &&
                   s.Row(4).find("Presents") != std::string::npos;
        })) << Screen().Row(4)
            << "\n"
            << Screen().Row(23);
    }

    XtermScreen Screen() const {
        XtermScreen screen;
        screen.Feed(door.ConsoleOutput());
        return screen;
    }

    // What the caller's ANSI terminal shows, row by row.
    std::string CallerRow(int row) const {
        ScreenModel screen;
        AnsiInterpreter ansi(screen);
        ansi.Feed(door.CallerOutput());
        std::string text;
        for (int column = 1; column <= 80; ++column) text += static_cast<char>(screen.At(row, column).ch);
        return text;
    }

    bool WaitForCaller(int row, const std::string& start) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (CallerRow(row).rfind(start, 0) != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    bool WaitForScreen(const std::function<bool(const XtermScreen&)>& test, int timeoutMs = kTimeoutMs) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (test(Screen())) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The sysop's terminal after the door: back in its own mode, colours
    // off, cursor shown, no scroll region.
    void ExpectConsoleRestored() const {
        termios t{};
        ASSERT_EQ(tcgetattr(console, &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ISIG);
        EXPECT_TRUE(t.c_oflag & OPOST);
        // The last bytes may still be on their way through the pty.
        WaitForScreen([](const XtermScreen& s) { return s.CursorVisible() && s.AttributesReset(); }, 2000);
        const XtermScreen screen = Screen();
        EXPECT_TRUE(screen.CursorVisible());
        EXPECT_TRUE(screen.AttributesReset());
        EXPECT_FALSE(screen.ScrollRegionSet());
    }

    // The drop file went back whole: every line, each ended by CR LF.
    void ExpectDropFileWhole() const {
        const std::string written = door.ReadFile("DOOR.SYS");
        EXPECT_EQ(Count(written, "\r\n"), kDoorSysLines) << written;
        EXPECT_EQ(Count(written, "\n"), kDoorSysLines) << written;
        EXPECT_EQ(written.rfind("COM1:\r\n", 0), 0u) << written;
        EXPECT_NE(written.find("\r\nJOHN DOE\r\n"), std::string::npos) << written;
    }

    int MinutesLeftShown() const { return std::stoi(Screen().Row(25, 71, 73)); }

    PtyHarness door;
    int console = -1;
    int callerLine = -1;  // the caller's terminal, FOSSIL mode's standard I/O
};

// ------------------------------------------------------- the sysop's keys

TEST_F(SupervisionOnPty, UpArrowAddsFiveMinutesInTheStatusLine) {
    StartAtTitle();
    const std::string clock = Screen().Row(25, 75, 79);
    const int before = MinutesLeftShown();
    door.WriteConsole("\x1b[A");  // Up, as an xterm sends it
    ASSERT_TRUE(WaitForScreen([&](const XtermScreen& s) {
        const int shown = std::stoi(s.Row(25, 71, 73));
        // A minute may pass in between.
        return shown == before + 5 || (s.Row(25, 75, 79) != clock && shown == before + 4);
    })) << Screen().Row(25);
    door.WriteConsole("\x1bOB");  // Down in application mode
    ASSERT_TRUE(WaitForScreen([&](const XtermScreen& s) {
        const int shown = std::stoi(s.Row(25, 71, 73));
        return shown == before || (s.Row(25, 75, 79) != clock && shown == before - 1);
    })) << Screen().Row(25);
    // The caller never sees the status rows.
    EXPECT_EQ(door.CallerOutput().find("HOME=Help"), std::string::npos);
}

TEST_F(SupervisionOnPty, F9BlanksTheLocalScreenAndBringsTheStatusBack) {
    StartLocalAtTitle();
    door.WriteConsole("\x1b[20~");  // F9
    ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
        for (int row = 1; row <= 25; ++row) {
            if (s.Row(row) != std::string(80, ' ')) return false;
        }
        return !s.CursorVisible();
    })) << Screen().Row(2)
        << "\n"
        << Screen().Row(25);
    door.WriteConsole("\x1b[20~");
    ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
        return s.Row(25).find("HOME=Help") != std::string::npos && s.Row(24).find("SysOp") != std::string::npos &&
               s.CursorVisible();
    })) << Screen().Row(25);
}

TEST_F(SupervisionOnPty, F10ChatRoundTrip) {
    StartAtTitle();
    door.WriteConsole("\x1b[21~");  // F10
    ASSERT_TRUE(door.ReadCallerUntil("Sysop CHAT active at ", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("hello sysop\r");
    ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) { return s.Row(3, 1, 11) == "hello sysop"; }))
        << Screen().Row(3);
    // The sysop answers on the next row.
    door.WriteConsole("hi caller\r");
    ASSERT_TRUE(WaitForCaller(4, "hi caller")) << CallerRow(3) << "\n" << CallerRow(4);
    EXPECT_EQ(CallerRow(3).substr(0, 12), "hello sysop ");
    door.WriteConsole("\x1b");  // a lone ESC ends the chat
    ASSERT_TRUE(door.ReadCallerUntil("Sysop CHAT ended at ", kTimeoutMs)) << door.CallerOutput();
    ASSERT_TRUE(door.ReadCallerUntil("ENTER", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    // The title comes back on both screens, and its prompt still waits.
    ASSERT_TRUE(WaitForCaller(2, std::string(30, ' ') + "Marlowe Softworks")) << CallerRow(2);
    EXPECT_EQ(CallerRow(3), std::string(80, ' '));
    ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
        return s.Row(2).find("Marlowe Softworks") != std::string::npos && s.Row(3, 1, 11) != "hello sysop";
    })) << Screen().Row(2);
    door.WriteConsole("\x1b[19~");  // F8
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

// F5: the sysop's shell on the sysop's terminal in its normal mode; the
// door takes the terminal back afterwards and the interrupted screen returns.
// Nothing the caller types reaches the shell.
class ShellOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<PtyHarness::Line> {};

TEST_P(ShellOnPty, F5RunsTheShellOnTheSysopsTerminal) {
    door.UsePlainSysopShell();
    StartAtTitle(GetParam());
    door.WriteConsole("\x1b[15~");  // F5
    ASSERT_TRUE(door.ReadCallerUntil("Sysop has exited to DOS ...", kTimeoutMs)) << door.CallerOutput();
    ASSERT_TRUE(door.ReadConsoleUntil("sysop$ ", kTimeoutMs)) << door.ConsoleOutput();
    termios inShell{};
    ASSERT_EQ(tcgetattr(console, &inShell), 0);
    EXPECT_TRUE(inShell.c_lflag & ICANON);
    EXPECT_TRUE(inShell.c_lflag & ECHO);
    // End of file, interrupt and suspend from the caller would end the shell
    // at once if they reached it; the door ignores them.
    door.WriteCaller("\x04\x03\x1a\x04");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    door.WriteConsole("echo kestrel$((6*7))\n");
    EXPECT_TRUE(door.ReadConsoleUntil("kestrel42", kTimeoutMs)) << door.ConsoleOutput();
    // A program that leaves a scroll region behind.
    door.WriteConsole("printf '\\033[5;10r'; exit\n");
    ASSERT_TRUE(door.ReadCallerUntil("I'm back. Thanks for waiting!", kTimeoutMs)) << door.CallerOutput();
    ASSERT_TRUE(door.ReadCallerUntil("ENTER", kTimeoutMs));
    termios back{};
    ASSERT_EQ(tcgetattr(console, &back), 0);
    EXPECT_FALSE(back.c_lflag & (ICANON | ECHO));
    door.WriteConsole("\r");
    ASSERT_TRUE(WaitForCaller(2, std::string(30, ' ') + "Marlowe Softworks")) << CallerRow(2);
    ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
        return s.Row(2).find("Marlowe Softworks") != std::string::npos &&
               s.Row(25).find("HOME=Help") != std::string::npos;
    })) << Screen().Row(2);
    // The title's prompt waits again and the sysop's keys work.
    door.WriteConsole("\x1b[19~");
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    ExpectConsoleRestored();
}

INSTANTIATE_TEST_SUITE_P(Lines, ShellOnPty, ::testing::Values(PtyHarness::Line::Uart, PtyHarness::Line::Fossil),
                         [](const ::testing::TestParamInfo<PtyHarness::Line>& param) {
                             return param.param == PtyHarness::Line::Uart ? "Uart" : "Fossil";
                         });

// ------------------------------------------------------------ the caller

// Every sysop key as an xterm, VT220 or Linux console sends it, the PC
// scan codes after NUL, and a flood of every byte but Enter. On a UART line
// XON and XOFF are the line's flow control (handshake 3), not keys: an XOFF
// holds the door's output until the caller sends XON.
std::string HostileCallerBytes(bool softwareFlowControl) {
    std::string bytes =
        "\x1bOP\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[A\x1b[B\x1b[C\x1b[D"
        "\x1b[H\x1bOH\x1b[1~\x1bOA\x1b[1;5A\x1b[[C\x1b[[E\x1bx\x1bn\x1bX\x1bN\x1b";
    for (char scan : {';', '=', '>', '?', 'A', 'B', 'C', 'D', 'G', 'H', 'K', 'M', 'P', '-', '1'}) {
        bytes += '\0';
        bytes += scan;
    }
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) {
            if (b == '\r' || (softwareFlowControl && (b == 0x11 || b == 0x13))) continue;
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

class CallerLineOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<PtyHarness::Line> {};

// From the caller's side all of it is chat text: no shell, no second chat, no
// time or level change, no screen toggle, no end.
TEST_P(CallerLineOnPty, NeverSysopKeys) {
    StartAtTitle(GetParam());
    const std::string row24 = Screen().Row(24);
    const std::string row25 = Screen().Row(25, 3, 73);
    const std::string clock = Screen().Row(25, 75, 79);
    door.WriteConsole("\x1b[21~");  // the sysop's F10: a chat takes any amount of text
    ASSERT_TRUE(door.ReadCallerUntil("Sysop CHAT active at ", kTimeoutMs)) << door.CallerOutput();

    ASSERT_TRUE(door.WriteCaller(HostileCallerBytes(GetParam() == PtyHarness::Line::Uart) + "\rMARKER-1234"));
    ASSERT_TRUE(WaitForScreen([](const XtermScreen& s) {
        for (int row = 1; row <= 23; ++row) {
            if (s.Row(row).find("MARKER-1234") != std::string::npos) return true;
        }
        return false;
    })) << "the door did not take all the caller's bytes\n"
        << [&] {
               std::string rows;
               for (int row = 1; row <= 25; ++row) rows += Screen().Row(row) + "\n";
               return rows;
           }();
    const std::string caller = door.CallerOutput();
    EXPECT_EQ(caller.find("Sysop has exited"), std::string::npos);
    EXPECT_EQ(Count(caller, "Sysop CHAT active at"), 1);
    EXPECT_EQ(caller.find("Sysop CHAT ended"), std::string::npos);
    EXPECT_EQ(caller.find("Thank you"), std::string::npos);
    EXPECT_EQ(door.WaitExit(0), -1);
    const XtermScreen screen = Screen();
    // The minutes online (row 24, columns 70 to 73) and the time left may
    // only differ when the clock's minute moved on.
    EXPECT_EQ(screen.Row(24, 1, 69), row24.substr(0, 69));
    EXPECT_EQ(screen.Row(24, 74, 80), row24.substr(73));
    if (screen.Row(25, 75, 79) == clock) {
        EXPECT_EQ(screen.Row(24, 70, 73), row24.substr(69, 4));
        EXPECT_EQ(screen.Row(25, 3, 73), row25);
    }
    EXPECT_NE(screen.Row(25).find("HOME=Help"), std::string::npos);  // no help display, not blanked

    // The sysop's keys still work: ESC ends the chat.
    door.WriteConsole("\x1b");
    EXPECT_TRUE(door.ReadCallerUntil("Sysop CHAT ended at ", kTimeoutMs)) << door.CallerOutput();
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerLineOnPty, ::testing::Values(PtyHarness::Line::Uart, PtyHarness::Line::Fossil),
                         [](const ::testing::TestParamInfo<PtyHarness::Line>& param) {
                             return param.param == PtyHarness::Line::Uart ? "Uart" : "Fossil";
                         });

// A console named by a path that leads back to the caller's own terminal
// (in FOSSIL mode /dev/tty is the caller's connection) is no console: the
// caller's keys must not become the sysop's, nor the sysop's screen the
// caller's.
class CallersTerminalAsConsole : public SupervisionOnPty, public ::testing::WithParamInterface<bool> {};

TEST_P(CallersTerminalAsConsole, IsRefused) {
    door.SetEnv("KESTREL_CONSOLE", GetParam() ? "/dev/tty" : door.CallerSlavePath());
    door.SetEnv("SHELL", "/bin/sh");
    door.SetEnv("PS1", "sysop$ ");
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[1;1R");
    ASSERT_TRUE(door.ReadCallerUntil("ENTER", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[15~\r");  // F5 from the caller's terminal: nothing, then Enter
    ASSERT_TRUE(door.ReadCallerUntil("view the instructions", kTimeoutMs)) << door.CallerOutput();
    const std::string caller = door.CallerOutput();
    EXPECT_EQ(caller.find("Sysop has exited"), std::string::npos);
    EXPECT_EQ(caller.find("sysop$"), std::string::npos);
    EXPECT_EQ(caller.find("HOME=Help"), std::string::npos);  // nor the sysop's status rows
}

INSTANTIATE_TEST_SUITE_P(Paths, CallersTerminalAsConsole, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "DevTty" : "SameDevice");
                         });

// ------------------------------------------------- a lost carrier

struct LossCase {
    const char* name;
    // Brings the door to the moment; false when it could not.
    bool (*reach)(SupervisionOnPty& test);
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class CarrierLossOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<LossCase> {
public:
    PtyHarness& Door() { return door; }
    void Title() { StartAtTitle(); }
};

// Wherever the caller hangs up, the door shows "Carrier lost ...", writes the
// drop file back once and whole, and leaves the sysop's terminal as it was.
TEST_P(CarrierLossOnPty, WrittenOnce) {
    FileWrites writes(door.WorkDir());
    ASSERT_TRUE(writes.Watching());
    ASSERT_TRUE(GetParam().reach(*this));
    door.CloseCaller();
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost ...", kTimeoutMs));
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    // Row 10, or row 9 once the farewell's line end has scrolled the screen.
    EXPECT_TRUE(Screen().Row(10, 20, 52) == "Carrier lost ... Loading Test BBS" ||
                Screen().Row(9, 20, 52) == "Carrier lost ... Loading Test BBS")
        << Screen().Row(9) << "\n"
        << Screen().Row(10);
    EXPECT_EQ(writes.Count("DOOR.SYS"), 1);
    ExpectDropFileWhole();
    EXPECT_EQ(door.CallerOutput().find("Thank you"), std::string::npos);
    ExpectConsoleRestored();
}

INSTANTIATE_TEST_SUITE_P(Moments, CarrierLossOnPty,
                         ::testing::Values(
                             // The door waits two seconds for the answer to its ANSI query.
                             LossCase{"DuringAPause",
                                      [](SupervisionOnPty& base) {
                                          auto& test = static_cast<CarrierLossOnPty&>(base);
                                          test.Door().Start({"KESTRL.CFG"});
                                          return test.Door().ReadCallerUntil(" \x1b[6n", kTimeoutMs);
                                      }},
                             LossCase{"AtAPrompt",
                                      [](SupervisionOnPty& base) {
                                          auto& test = static_cast<CarrierLossOnPty&>(base);
                                          test.Title();
                                          return !::testing::Test::HasFatalFailure();
                                      }},
                             // The door is busy echoing a long line on both screens.
                             LossCase{"WhileSending",
                                      [](SupervisionOnPty& base) {
                                          auto& test = static_cast<CarrierLossOnPty&>(base);
                                          test.Title();
                                          test.Door().WriteConsole("\x1b[21~");
                                          if (!test.Door().ReadCallerUntil("Sysop CHAT active at ", kTimeoutMs))
                                              return false;
                                          std::string text;
                                          for (int i = 0; i < 400; ++i) text += "flood of words ";
                                          return test.Door().WriteCaller(text) &&
                                                 test.Door().ReadCallerUntil("f", kTimeoutMs);
                                      }}),
                         [](const ::testing::TestParamInfo<LossCase>& param) { return std::string(param.param.name); });

// The caller hangs up just as the sysop sends them back: one way out or the
// other, the drop file goes back once.
TEST_F(SupervisionOnPty, HangupDuringTheGoodbyeWritesTheDropFileOnce) {
    FileWrites writes(door.WorkDir());
    StartAtTitle();
    door.WriteConsole("\x1b[19~");  // F8
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(writes.Count("DOOR.SYS"), 1);
    ExpectDropFileWhole();
    ExpectConsoleRestored();
}

class HangupSignalOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(HangupSignalOnPty, CountsAsALostCarrier) {
    FileWrites writes(door.WorkDir());
    StartAtTitle();
    ASSERT_EQ(kill(door.Pid(), GetParam()), 0);
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost ...", kTimeoutMs)) << Screen().Row(10);
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(writes.Count("DOOR.SYS"), 1);
    ExpectDropFileWhole();
    EXPECT_EQ(door.CallerOutput().find("Thank you"), std::string::npos);
    ExpectConsoleRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignalOnPty, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == SIGHUP ? "Hangup" : "Terminate");
                         });

TEST_F(SupervisionOnPty, MoreHangupsDuringTheExitChangeNothing) {
    FileWrites writes(door.WorkDir());
    StartAtTitle();
    ASSERT_EQ(kill(door.Pid(), SIGHUP), 0);
    for (int i = 0; i < 20; ++i) {
        kill(door.Pid(), i % 2 == 0 ? SIGTERM : SIGHUP);
        if (i == 5) door.CloseCaller();
    }
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost", kTimeoutMs));
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_FALSE(door.ReadConsoleUntil("Carrier lost", 200)) << "shown twice";
    EXPECT_EQ(writes.Count("DOOR.SYS"), 1);
    ExpectDropFileWhole();
    ExpectConsoleRestored();
}

// ------------------------------------------- the sysop's terminal restored

TEST_F(SupervisionOnPty, TerminalRestoredAfterF8) {
    StartAtTitle();
    termios during{};
    ASSERT_EQ(tcgetattr(console, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));  // raw while the door runs
    door.WriteConsole("\x1b[19~");
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    ExpectConsoleRestored();
}

TEST_F(SupervisionOnPty, TerminalRestoredAfterAFatalError) {
    // The configuration names a drop file that is not there.
    door.WriteFile("KESTRL.CFG", door.WorkDir() + "/GONE/DOOR.SYS\r\nTest BBS\r\nSam\r\nMarlowe\r\nx\r\n5\r\n" +
                                     door.WorkDir() + "\r\n");
    door.Start({"KESTRL.CFG"});
    ASSERT_TRUE(door.ReadConsoleUntil("Aborting", kTimeoutMs)) << Screen().Row(20);
    door.WriteConsole(" ");  // a key cuts the wait short
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    EXPECT_NE(door.ReadFile("PORTCO.ERR").find("ERROR #"), std::string::npos);
    ExpectConsoleRestored();
}

// A fatal file error in the middle of a session: the caller reads one plain
// line, the sysop's error lines reach the log and never the caller, even in
// FOSSIL mode where the door's standard error is the caller's terminal.
class FatalFileErrorOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<PtyHarness::Line> {};

TEST_P(FatalFileErrorOnPty, TellsBothSides) {
    door.WriteFile("target", "ROOTONLY line\r\n");
    std::filesystem::create_symlink(door.WorkDir() + "/target", door.WorkDir() + "/KESTRL.SCR");
    StartAtTitle(GetParam());
    door.WriteCaller("\r");  // past the title
    ASSERT_TRUE(door.ReadCallerUntil("instructions", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("n");  // no instructions: the round starts and loads the board
    ASSERT_TRUE(door.ReadCallerUntil("The game has a problem and must end; please tell the sysop.\r\n", kTimeoutMs))
        << door.CallerOutput();
    ASSERT_TRUE(door.ReadConsoleUntil("Aborting", kTimeoutMs)) << Screen().Row(20);
    door.WriteConsole(" ");
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    const std::string caller = door.CallerOutput();
    for (const char* never : {"Portico", "Kestrel Golf:", "ROOTONLY", "symbolic link"}) {
        EXPECT_EQ(caller.find(never), std::string::npos) << never;
    }
    EXPECT_NE(door.ReadFile("PORTCO.ERR")
                  .find("Kestrel Golf: opening " + door.WorkDir() +
                        "/KESTRL.SCR failed: it is a symbolic link, which the door does not follow\r\n"),
              std::string::npos)
        << door.ReadFile("PORTCO.ERR");
    EXPECT_EQ(door.ReadFile("target"), "ROOTONLY line\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, FatalFileErrorOnPty,
                         ::testing::Values(PtyHarness::Line::Uart, PtyHarness::Line::Fossil),
                         [](const ::testing::TestParamInfo<PtyHarness::Line>& line) {
                             return std::string(line.param == PtyHarness::Line::Uart ? "Uart" : "Fossil");
                         });

// A file size limit (a BBS may set one for its doors) below what the play
// log's new-day rewrite needs: the write fails as on a full disk, never as a
// kill by SIGXFSZ; the sysop is told, the log is as it was, no temporary is
// left behind, and the game goes on as it does for a log it cannot write.
TEST_F(SupervisionOnPty, AFileSizeLimitIsAFullDiskNotAKill) {
    std::string log = "\"01-01-1990\",\"Placeholder\",0\r\n";
    while (log.size() < 256 * 1024) log += "a damaged line, kept for the sysop to look at\r\n";
    door.WriteFile("KESTRL.USR", log);
    door.LimitFileSize(128 * 1024);
    StartAtTitle();
    door.WriteCaller("\r");
    ASSERT_TRUE(door.ReadCallerUntil("instructions", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("n");  // the round starts the new day's log
    ASSERT_TRUE(door.ReadCallerUntil("Select club >", kTimeoutMs)) << "exit " << door.WaitExit(100) << "\n"
                                                                   << door.CallerOutput();
    EXPECT_NE(door.ReadFile("PORTCO.ERR")
                  .find("Kestrel Golf: writing " + door.WorkDir() + "/KESTRL.USR failed: File too large"),
              std::string::npos)
        << door.ReadFile("PORTCO.ERR");
    EXPECT_EQ(door.ReadFile("KESTRL.USR"), log);
    for (const auto& entry : std::filesystem::directory_iterator(door.WorkDir())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kestrel-")) << entry.path();
    }
    door.WriteCaller("Q\r");
    ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER> to continue:", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

// A crash, or a signal that ends the door without asking it: the terminal
// is put back before the signal takes its course.
class FatalSignalOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignalOnPty, TerminalRestored) {
    StartLocalAtTitle();
    termios during{};
    ASSERT_EQ(tcgetattr(console, &during), 0);
    ASSERT_FALSE(during.c_lflag & (ICANON | ECHO));
    ASSERT_EQ(kill(door.Pid(), GetParam()), 0);
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 128 + GetParam());
    ExpectConsoleRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalOnPty, ::testing::Values(SIGSEGV, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

// In FOSSIL mode the caller's terminal is both terminals' other half: a
// signal that ends the door puts it back too.
class FatalSignalInFossilMode : public SupervisionOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignalInFossilMode, BothTerminalsRestored) {
    CookCallerLine();
    StartAtTitle(PtyHarness::Line::Fossil);
    ASSERT_TRUE(CallerLineRaw());
    ASSERT_EQ(kill(door.Pid(), GetParam()), 0);
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 128 + GetParam());
    ExpectConsoleRestored();
    ExpectCallerLineRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalInFossilMode, ::testing::Values(SIGSEGV, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

// The signals that nobody sends to end a door are dropped: the caller plays
// on, and the door still ends in order with both terminals given back.
class StraySignalOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(StraySignalOnPty, IsDroppedAndTheCallerPlaysOn) {
    CookCallerLine();
    StartAtTitle(PtyHarness::Line::Fossil);
    ASSERT_EQ(kill(door.Pid(), GetParam()), 0);
    door.WriteCaller("\r");
    EXPECT_TRUE(door.ReadCallerUntil("view the instructions", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(0), -1);
    EXPECT_TRUE(CallerLineRaw());
    door.WriteConsole("\x1b[19~");  // F8
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    ExpectDropFileWhole();
    ExpectConsoleRestored();
    ExpectCallerLineRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, StraySignalOnPty,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT,
                                           SIGRTMIN, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& param) {
                             if (param.param == SIGRTMIN) return std::string("RTMIN");
                             if (param.param == SIGRTMAX) return std::string("RTMAX");
                             return std::string(sigabbrev_np(param.param));
                         });

// ------------------------------------------- a caller who stops reading

struct HeldLineCase {
    const char* name;
    PtyHarness::Line line;
    int signal;
};
void PrintTo(const HeldLineCase& c, std::ostream* out) { *out << c.name; }

class HeldLineOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<HeldLineCase> {};

// The door's output to a caller whose program reads nothing piles up until
// the door's send waits; a hang-up or termination signal then ends the
// session at once as a lost carrier, sends nothing more, and writes the drop
// file back.
TEST_P(HeldLineOnPty, ASignalEndsTheSessionAtOnce) {
    FileWrites writes(door.WorkDir());
    StartAtTitle(GetParam().line);
    door.WriteConsole("\x1b[21~");  // F10: everything the sysop types is echoed to the caller
    ASSERT_TRUE(door.ReadCallerUntil("Sysop CHAT active at ", kTimeoutMs)) << door.CallerOutput();
    door.PauseCallerReading(true);
    // The sysop types on until the door stops taking keys: its send waits.
    std::string keys;
    while (keys.size() < 512) keys += "words for a caller who reads nothing ";
    bool held = false;
    for (int chunk = 0; chunk < 400 && !held; ++chunk) held = !door.WriteConsole(keys, 500);
    ASSERT_TRUE(held) << "the line never filled";
    ASSERT_GT(door.CallerBytesWaiting(), 0);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(door.Pid(), GetParam().signal), 0);
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost ...", kTimeoutMs));
    EXPECT_EQ(writes.Count("DOOR.SYS"), 1);
    ExpectDropFileWhole();
    door.PauseCallerReading(false);
    // What was already in the line arrives; the lost carrier's screen clear
    // does not.
    ASSERT_TRUE(door.ReadCallerUntil("words", kTimeoutMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string caller = door.CallerOutput();
    EXPECT_EQ(caller.find("\x1b[2J", caller.find("Sysop CHAT active at ")), std::string::npos);
    ExpectConsoleRestored();
}

INSTANTIATE_TEST_SUITE_P(Lines, HeldLineOnPty,
                         ::testing::Values(HeldLineCase{"UartHangup", PtyHarness::Line::Uart, SIGHUP},
                                           HeldLineCase{"UartTerminate", PtyHarness::Line::Uart, SIGTERM},
                                           HeldLineCase{"FossilHangup", PtyHarness::Line::Fossil, SIGHUP},
                                           HeldLineCase{"FossilTerminate", PtyHarness::Line::Fossil, SIGTERM}),
                         [](const ::testing::TestParamInfo<HeldLineCase>& param) {
                             return std::string(param.param.name);
                         });

// ------------------------------------------------- FOSSIL mode's line

// Standard input or output closed: no caller can be reached, never a
// session with nobody on the line, and never a quiet end either: the BBS is
// set up wrongly, which the sysop is told with the end that is missing.
class StandardIoClosedOnPty : public SupervisionOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(StandardIoClosedOnPty, IsAFatalErrorNamingIt) {
    door.StartWithout(GetParam());
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    ASSERT_TRUE(door.ReadConsoleUntil("Aborting", kTimeoutMs)) << Screen().Row(20);
    door.WriteConsole(" ");
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    const std::string detail = std::string("Kestrel Golf: using the caller's line on ") +
                               (GetParam() == 0 ? "standard input" : "standard output") +
                               " failed: it is closed (the door was started without it)\r\n";
    const std::string log = door.ReadFile("PORTCO.ERR");
    EXPECT_NE(log.find(detail), std::string::npos) << log;
    EXPECT_EQ(door.ReadFile("DOOR.SYS"), CallerDoorSys());
    ExpectConsoleRestored();
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StandardIoClosedOnPty, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == 0 ? "Input" : "Output");
                         });

// The caller's terminal is raw for the whole session and goes back to the
// BBS's settings at the end.
TEST_F(SupervisionOnPty, FossilLineGetsTheBbsSettingsBackAtTheEnd) {
    CookCallerLine();
    StartAtTitle(PtyHarness::Line::Fossil);
    EXPECT_TRUE(CallerLineRaw());
    door.WriteConsole("\x1b[19~");  // F8
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    ExpectCallerLineRestored();
}

}  // namespace
}  // namespace kestrel::testing
