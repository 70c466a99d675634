// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/socket_line.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/signals.h"
#include "support/script_line.h"

namespace kestrel::testing {
namespace {

// A TCP connection on 127.0.0.1: the door's end and the caller's end.
struct Loopback {
    int door = -1;
    int caller = -1;
    Loopback() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        caller = socket(AF_INET, SOCK_STREAM, 0);
        connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
        door = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~Loopback() {
        if (door >= 0) close(door);
        if (caller >= 0) close(caller);
    }
    void CloseCaller(bool reset) {
        if (reset) {
            const linger abort{1, 0};
            setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(caller);
        caller = -1;
    }
};

// Waits (briefly, for the kernel) until the line notices the hang-up.
bool LostWithin(SocketLine& line, int polls) {
    for (int i = 0; i < polls; ++i) {
        if (line.ComCarrierLost()) return true;
        usleep(1000);
    }
    return false;
}

SocketLine OpenOn(int fd) {
    SocketLine line(fd);
    int16_t status = 0;
    line.ComOpen(1, status, 8, 0, 0, 3, 1);
    EXPECT_EQ(status, 6484) << line.LastError();
    return line;
}

TEST(SocketLine, WhatComesInIsReadAndWhatGoesOutArrives) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    ASSERT_EQ(write(tcp.caller, "5I\r", 3), 3);
    std::string got;
    for (int i = 0; i < 1000 && got.size() < 3; ++i) {
        got += ReadAll(line);
        if (got.size() < 3) usleep(1000);
    }
    EXPECT_EQ(got, "5I\r");
    EXPECT_TRUE(line.ComSend("\x1b[6n"));
    char buffer[8] = {};
    EXPECT_EQ(read(tcp.caller, buffer, sizeof buffer), 4);
    EXPECT_EQ(line.Fd(), tcp.door);
}

// What the caller has sent now, without waiting.
std::string Arrived(int fd) {
    char buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// A paste is echoed in one send, not one per key: while the caller's bytes
// still wait to be read, the echoes wait too, and go out with the echo of
// the last key, or at the door's next wait (ComFlush).
TEST(SocketLine, EchoesOfAPasteGoOutTogether) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    ASSERT_EQ(write(tcp.caller, "abc", 3), 3);
    pollfd p{tcp.door, POLLIN | POLLRDHUP, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    line.NotePolled(p.revents, true);
    std::string echoed;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(line.ComCharReady());
        const char key = static_cast<char>(line.ComReadChar());
        EXPECT_TRUE(line.ComSend(std::string(1, static_cast<char>(key - 32))));
        echoed += Arrived(tcp.caller);
    }
    EXPECT_EQ(echoed, "") << "held while 'c' waits";
    ASSERT_EQ(line.ComReadChar(), 'c');
    EXPECT_TRUE(line.ComSend("C"));
    pollfd back{tcp.caller, POLLIN, 0};
    ASSERT_EQ(poll(&back, 1, 2000), 1);
    EXPECT_EQ(Arrived(tcp.caller), "ABC");

    ASSERT_EQ(write(tcp.caller, "de", 2), 2);
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    line.NotePolled(p.revents, true);
    ASSERT_EQ(line.ComReadChar(), 'd');
    EXPECT_TRUE(line.ComSend("D"));
    EXPECT_TRUE(line.ComFlush());
    ASSERT_EQ(poll(&back, 1, 2000), 1);
    EXPECT_EQ(Arrived(tcp.caller), "D");
}

class SocketHangUp : public ::testing::TestWithParam<bool> {};

// Typed keys still count, then the carrier is gone; sending afterwards
// fails quietly and never raises SIGPIPE.
TEST_P(SocketHangUp, CloseOrResetIsALostCarrier) {
    const bool reset = GetParam();
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    if (!reset) {
        ASSERT_EQ(write(tcp.caller, "Q", 1), 1);
    }
    tcp.CloseCaller(reset);
    ASSERT_TRUE(LostWithin(line, 2000));
    if (!reset) {
        EXPECT_EQ(ReadAll(line), "Q");
    }

    sigset_t pipe, old, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    EXPECT_FALSE(line.ComSend(std::string(200000, 'x')));
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(line.ComCarrierLost(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, SocketHangUp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Reset" : "Close"; });

// After SIGHUP or SIGTERM the session ends as a lost carrier: nothing more
// goes to the caller, not even the lost carrier's screen clear.
// The door's blocking poll answers for the line until the next poll: a quiet
// answer costs no read of its own, and what the next poll reports (a key,
// then the peer closing) is neither missed nor lost.
TEST(SocketLine, GoesByTheDoorsPollAndMissesNothing) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    pollfd p{tcp.door, POLLIN | POLLRDHUP, 0};  // as the door's poll asks
    ASSERT_EQ(poll(&p, 1, 0), 0);
    line.NotePolled(p.revents, true);
    EXPECT_EQ(line.ComCarrierLost(), 0);
    EXPECT_EQ(line.ComCharReady(), 0);

    ASSERT_EQ(write(tcp.caller, "Y", 1), 1);
    tcp.CloseCaller(false);
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    line.NotePolled(p.revents, true);
    EXPECT_EQ(line.ComReadChar(), 'Y');
    EXPECT_TRUE(LostWithin(line, 1000));
}

// A poll that found keys and no hang-up answers the carrier check until the
// next poll (a key costs no poll of its own); a close after it is the next
// poll's to report, with the keys sent before it still read.
TEST(SocketLine, ThePollThatFoundKeysAnswersForTheCarrier) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    ASSERT_EQ(write(tcp.caller, "k", 1), 1);
    pollfd p{tcp.door, POLLIN | POLLRDHUP, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    line.NotePolled(p.revents, true);
    tcp.CloseCaller(false);
    pollfd closed{tcp.door, POLLRDHUP, 0};
    ASSERT_EQ(poll(&closed, 1, 2000), 1);  // the close has come in
    EXPECT_EQ(line.ComCarrierLost(), 0);
    EXPECT_EQ(ReadAll(line), "k");
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    line.NotePolled(p.revents, true);
    EXPECT_EQ(line.ComCarrierLost(), 1);
}

TEST(SocketLine, NothingIsSentAfterAHangupSignal) {
    Loopback pair;
    SocketLine line = OpenOn(pair.door);
    InstallSignalHandlers();
    ClearHangupSignal();
    ASSERT_TRUE(line.ComSend("before"));
    raise(SIGTERM);
    EXPECT_FALSE(line.ComSend("\x1b[2J"));
    EXPECT_EQ(line.ComCarrierLost(), 1);
    ClearHangupSignal();
    pollfd arrived{pair.caller, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 5000), 1);
    char received[64];
    const ssize_t n = recv(pair.caller, received, sizeof received, MSG_DONTWAIT);
    EXPECT_EQ(std::string(received, static_cast<size_t>(std::max<ssize_t>(n, 0))), "before");
}

TEST(SocketLine, CloseLeavesTheDescriptorToTheBbs) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    line.ComClose();
    EXPECT_EQ(line.Fd(), -1);
    EXPECT_GE(fcntl(tcp.door, F_GETFD), 0);
    // The idle re-open finds it again.
    int16_t status = 0;
    line.ComOpen(1, status, 8, 0, 0, 3, 1);
    EXPECT_EQ(status, 6484);
}

TEST(SocketLine, DescriptorsThatCannotBeTheLineAreNamed) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    const int closed = dup(pipeFds[0]);
    close(closed);
    const std::pair<int, std::string> cases[] = {
        {closed, "not open"},
        {-1, "not open"},
        {pipeFds[0], "not a socket"},
        {udp, "not a stream socket"},
    };
    for (const auto& [fd, why] : cases) EXPECT_EQ(SocketLine::Unusable(fd), why);
    EXPECT_EQ(SocketLine::Unusable(unconnected).rfind("not a connected socket (", 0), 0u);
    SocketLine line(pipeFds[0]);
    int16_t status = 0;
    line.ComOpen(1, status, 8, 0, 0, 3, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line.ComCarrierLost(), 1);
    for (int fd : {pipeFds[0], pipeFds[1], udp, unconnected}) close(fd);
}

}  // namespace
}  // namespace kestrel::testing
