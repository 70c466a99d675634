// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary with its caller on a TCP connection on 127.0.0.1 that it
// inherits as a descriptor, as a BBS hands over a caller's socket: the
// door speaks telnet, the caller (a telnet client) answers the ANSI query
// with its negotiations mixed in, sees the title, reaches the club prompt
// and hangs up; the door ends at once.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

constexpr int kSocketFd = 7;

const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SUPPRESS-GO-AHEAD

std::string Door32(const std::string& emulation = "1") {
    // As Synchronet writes it for a native program: LF only, lower case name.
    return "2\n" + std::to_string(kSocketFd) + "\n38400\nSynchronet BBS for Linux Version 3.20\n12\nJohn Doe\nJD\n" +
           "30\n60\n" + emulation + "\n1\n";
}

using Rows = std::vector<std::string>;

// Rows 1 to 23 of the caller's screen and of the console as a terminal
// emulator draws them, once both agree (both have taken in all the door
// sent), or as last seen when they still differ after the time-out.
std::pair<Rows, Rows> SettledScreens(const PtyHarness& door, const std::function<std::string()>& callerBytes) {
    Rows caller;
    Rows console;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    do {
        caller = EmulatedScreen(door, "caller.bytes", callerBytes());
        console = EmulatedScreen(door, "console.bytes", door.ConsoleOutput());
        caller.resize(23);
        console.resize(23);
        if (caller == console) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return {caller, console};
}

struct SocketCase {
    const char* name;
    std::string dropFileName;
    std::string dropFile;
    bool viaEnvironment;  // KESTREL_SOCKET names the descriptor
    bool reset;           // the caller's connection is reset, not closed
};

void PrintTo(const SocketCase& c, std::ostream* out) { *out << c.name; }

class SocketCaller : public ::testing::TestWithParam<SocketCase> {
protected:
    PtyHarness door;
};

TEST_P(SocketCaller, PlaysAndHangsUp) {
    const SocketCase& c = GetParam();
    door.WriteFile(c.dropFileName, c.dropFile);
    WriteDoorSetup(door, c.dropFileName);
    door.UseTcpCaller(kSocketFd);
    if (c.viaEnvironment) door.SetEnv("KESTREL_SOCKET", std::to_string(kSocketFd));
    door.Start({"KESTRL.CFG"});

    ASSERT_TRUE(door.ReadCallerUntil(kOffer, kTimeoutMs)) << door.CallerOutput() << door.ReadFile("PORTCO.ERR");
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    // The client's answers and its own offers come first; its cursor
    // answer arrives with an IAC split over two writes.
    door.WriteCaller("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff");
    const char sizeAndAnswer[] = "\xfa\x1f\x00\x50\x00\x18\xff\xf0\x1b[1;1R";
    door.WriteCaller(std::string(sizeAndAnswer, sizeof sizeAndAnswer - 1));
    ASSERT_TRUE(door.ReadCallerUntil("\xff\xfe\x1f", kTimeoutMs)) << "window size refused";
    ASSERT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller(std::string("\r\0", 2));  // Enter as a telnet client sends it
    ASSERT_TRUE(door.ReadCallerUntil("y/N", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("N");
    ASSERT_TRUE(door.ReadCallerUntil("Select club", kTimeoutMs)) << door.CallerOutput();

    if (c.reset) {
        door.ResetCaller();
    } else {
        door.CloseCaller();
    }
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(door.ReadFile("PORTCO.ERR"), "");
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost", kTimeoutMs)) << door.ConsoleOutput();
    if (c.dropFileName == "DOOR.SYS") {
        EXPECT_NE(door.ReadFile("DOOR.SYS").find("\r\nJOHN DOE\r\n"), std::string::npos) << "written back";
    } else {
        EXPECT_EQ(door.ReadFile(c.dropFileName), c.dropFile) << "never written back";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SocketCaller,
                         ::testing::Values(SocketCase{"Door32SysCallerCloses", "door32.sys", Door32(), false, false},
                                           SocketCase{"Door32SysConnectionReset", "door32.sys", Door32(), false, true},
                                           SocketCase{"DoorSysWithKestrelSocket", "DOOR.SYS", CallerDoorSys(), true,
                                                      false}),
                         [](const ::testing::TestParamInfo<SocketCase>& param) { return param.param.name; });

// A UTF-8 telnet caller on a DOOR32.SYS socket plays the first hole: nine
// irons until the green, putts of strength 4 until the ball drops, a telnet
// no-op between keys and Enter as CR NUL. On the second tee the caller's
// screen, as a terminal draws it, is the console's; the finished hole is in
// the play log. (All eighteen holes take the game's pauses, over a minute.)
TEST(SocketCaller, AUtf8TelnetCallerPlaysAHole) {
    PtyHarness door;
    door.WriteFile("door32.sys", Door32());
    WriteDoorSetup(door, "door32.sys");
    door.UseTcpCaller(kSocketFd);
    door.SetEnv("KESTREL_CHARSET", "utf8");
    door.Start({"KESTRL.CFG"});
    ASSERT_TRUE(PlayToTheClubPrompt(door, kTimeoutMs));

    const std::string nop = "\xff\xf1";
    size_t from = door.CallerOutput().size();
    int strokes = 0;
    door.WriteCaller("9" + nop + "I");
    for (;;) {
        const int seen = door.AwaitCallerAny({"Yards to the green!", "Putter Selection", "You have the honor on hole"},
                                             from, kTimeoutMs);
        ASSERT_GE(seen, 0) << "the hole stalled:\n" << door.CallerOutput().substr(from);
        if (seen == 2) break;
        ASSERT_LT(++strokes, 40) << "the hole never ends";
        door.WriteCaller(seen == 1 ? "4" : "9" + nop + "I");
    }
    ASSERT_TRUE(door.ReadCallerUntil("Select club", kTimeoutMs)) << door.CallerOutput().substr(from);
    ASSERT_TRUE(door.ReadConsoleUntil("You have the honor on hole", kTimeoutMs));
    ASSERT_TRUE(door.ReadConsoleUntil("Select club", kTimeoutMs));
    const auto [callerRows, consoleRows] =
        SettledScreens(door, [&] { return door.CallerOutput().substr(kOffer.size()); });
    for (size_t row = 0; row < 23; ++row) EXPECT_EQ(callerRows[row], consoleRows[row]) << "row " << row + 1;

    door.WriteCaller("Q\r");
    ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER>", kTimeoutMs)) << door.CallerOutput().substr(from);
    door.WriteCaller(std::string("\r\0", 2));
    ASSERT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput().substr(from);
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(door.ReadFile("PORTCO.ERR"), "");
    EXPECT_NE(door.ReadFile("KESTRL.USR").find("\"John Doe\",1"), std::string::npos) << door.ReadFile("KESTRL.USR");
}

// A raw TCP client (no telnet) sends a bare LF for Enter: every prompt
// takes it, and the caller leaves the game as usual.
TEST(SocketCaller, ARawClientsLfIsEnter) {
    PtyHarness door;
    door.WriteFile("door32.sys", Door32());
    WriteDoorSetup(door, "door32.sys");
    door.UseTcpCaller(kSocketFd);
    door.SetEnv("KESTREL_TELNET", "0");
    door.Start({"KESTRL.CFG"});
    const std::pair<const char*, const char*> steps[] = {
        {" \x1b[6n", "\x1b[1;1R"}, {"to Continue", "\n"},   {"y/N", "N"},
        {"Select club", "Q\n"},    {"Press <ENTER>", "\n"}, {"Thank you for using", nullptr}};
    for (const auto& [awaited, answer] : steps) {
        ASSERT_TRUE(door.ReadCallerUntil(awaited, kTimeoutMs)) << awaited << "\n" << door.CallerOutput();
        if (answer) door.WriteCaller(answer);
    }
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

// The door's own end of a DOOR32.SYS caller's connection, as the door
// holds it (a copy through its pidfd), or -1 with the reason.
int DoorsSocket(pid_t pid, std::string& why) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const int fd = pidfd < 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, kSocketFd, 0));
    if (fd < 0) why = std::string("the door's descriptor cannot be looked at here: ") + std::strerror(errno);
    if (pidfd >= 0) close(pidfd);
    return fd;
}

// A screen is one segment that leaves at once: the socket a BBS hands over
// in DOOR32.SYS has Nagle's algorithm off by the time the door asks for the
// cursor, and the caller's session goes on as usual.
TEST(SocketCaller, TheDoor32SysSocketSendsWithoutDelay) {
    PtyHarness door;
    door.WriteFile("door32.sys", Door32());
    WriteDoorSetup(door, "door32.sys");
    door.UseTcpCaller(kSocketFd);
    door.Start({"KESTRL.CFG"});
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    std::string why;
    const int socket = DoorsSocket(door.Pid(), why);
    if (socket < 0) GTEST_SKIP() << why;
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    EXPECT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    close(socket);
    EXPECT_NE(noDelay, 0) << "Nagle's algorithm is still on";
    door.WriteCaller("\x1b[1;1R");
    EXPECT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

struct BadHandle {
    const char* name;
    std::string handle;
    std::string reason;
};

void PrintTo(const BadHandle& c, std::ostream* out) { *out << c.name; }

class Door32Handle : public ::testing::TestWithParam<BadHandle> {};

// A handle that is no connected socket ends the door at once, with the
// descriptor and the reason in the error log, before anything is sent.
TEST_P(Door32Handle, NoSocketEndsTheDoor) {
    PtyHarness door;
    const std::string file = "2\n" + GetParam().handle + "\n38400\nBBS\n1\nJohn Doe\nJD\n30\n60\n1\n1\n";
    door.WriteFile("door32.sys", file);
    WriteDoorSetup(door, "door32.sys");
    door.Start({"KESTRL.CFG"});
    // The error screen waits two seconds, or for a key.
    ASSERT_TRUE(door.ReadConsoleUntil("Aborting", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole(" ");
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    const std::string log = door.ReadFile("PORTCO.ERR");
    EXPECT_NE(log.find("Kestrel Golf: using descriptor " + GetParam().handle +
                       " (DOOR32.SYS line 2) as the caller's line failed: " + GetParam().reason),
              std::string::npos)
        << log;
    EXPECT_EQ(door.ReadFile("door32.sys"), file);
}

INSTANTIATE_TEST_SUITE_P(Handles, Door32Handle,
                         ::testing::Values(BadHandle{"NotOpen", "9", "not open"},
                                           BadHandle{"TheConsoleTerminal", "0", "not a socket"},
                                           BadHandle{"Negative", "-1", "not open"}),
                         [](const ::testing::TestParamInfo<BadHandle>& param) {
                             return std::string(param.param.name);
                         });

// A telnet client on a UTF-8 terminal: on a socket from DOOR32.SYS, or
// behind a plain TCP bridge that hands the door the raw connection on
// standard I/O (FD with KESTREL_TELNET=1).
enum class Utf8Way { Door32Socket, RawTcpBridge };

void PrintTo(Utf8Way way, std::ostream* out) {
    *out << (way == Utf8Way::Door32Socket ? "Door32Socket" : "RawTcpBridge");
}

class Utf8Caller : public ::testing::TestWithParam<Utf8Way> {};

// Found out by the probe, the caller's screen, as a terminal draws it,
// holds the same frames as the sysop's console.
TEST_P(Utf8Caller, SeesTheSameBoxDrawingAsTheConsole) {
    PtyHarness door;
    door.SetEnv("KESTREL_CHARSET", "auto");
    if (GetParam() == Utf8Way::Door32Socket) {
        door.WriteFile("door32.sys", Door32());
        WriteDoorSetup(door, "door32.sys");
        door.UseTcpCaller(kSocketFd);
        door.Start({"KESTRL.CFG"});
    } else {
        door.WriteFile("DOOR.SYS", CallerDoorSys());
        WriteDoorSetup(door, "DOOR.SYS");
        door.SetEnv("KESTREL_TELNET", "1");
        door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    }
    // The client's own offers, which must neither be typed nor drawn.
    ASSERT_TRUE(door.ReadCallerUntil(kOffer, kTimeoutMs)) << door.CallerOutput() << door.ReadFile("PORTCO.ERR");
    door.WriteCaller("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18");
    // The caller's terminal answers where its cursor really is.
    const auto cursor = [&] {
        std::string sofar = door.CallerOutput().substr(kOffer.size());
        const size_t refusal = sofar.find("\xff\xfe\x18");
        if (refusal != std::string::npos) sofar.erase(refusal, 3);
        const auto rows = EmulatedScreen(door, "sofar.bytes", sofar);
        return rows.size() == 26 ? rows[25] : std::string("0;0");
    };
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[" + cursor() + "R");
    ASSERT_TRUE(door.ReadCallerUntil("\xe2\x95\x90\x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[" + cursor() + "R");
    ASSERT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();
    ASSERT_TRUE(door.ReadConsoleUntil("to Continue", kTimeoutMs)) << door.ConsoleOutput();

    // The refusal of the client's terminal-type offer, then nothing but UTF-8.
    const std::string refusal = "\xff\xfe\x18";
    const auto callerBytes = [&] {
        std::string caller = door.CallerOutput();
        caller.erase(0, kOffer.size());
        if (caller.find(refusal) != std::string::npos) caller.erase(caller.find(refusal), refusal.size());
        return caller;
    };
    ASSERT_EQ(door.CallerOutput().rfind(kOffer, 0), 0u);
    const auto [callerRows, consoleRows] = SettledScreens(door, callerBytes);
    EXPECT_NE(door.CallerOutput().find(refusal), std::string::npos);
    EXPECT_EQ(callerBytes().find('\xff'), std::string::npos) << "nothing but UTF-8 after the telnet offer";
    int boxRows = 0;
    for (size_t row = 0; row < 23; ++row) {
        EXPECT_EQ(callerRows[row], consoleRows[row]) << "row " << row + 1;
        if (callerRows[row].find("\u2500") != std::string::npos ||
            callerRows[row].find("\u2550") != std::string::npos) {
            ++boxRows;
        }
    }
    EXPECT_GE(boxRows, 2) << "the title's frame";
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, Utf8Caller, ::testing::Values(Utf8Way::Door32Socket, Utf8Way::RawTcpBridge),
                         [](const ::testing::TestParamInfo<Utf8Way>& param) {
                             return ::testing::PrintToString(param.param);
                         });

}  // namespace
}  // namespace kestrel::testing
