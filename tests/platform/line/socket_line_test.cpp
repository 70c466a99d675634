// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/socket_line.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/host/signals.h"
#include "support/script_line.h"
#include "support/tcp_loopback.h"

namespace kestrel::testing {
namespace {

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
    line.ComOpen({}, status);
    EXPECT_EQ(status, 6484) << SocketLine::Unusable(fd);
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
    EXPECT_TRUE(line.ComFlush());  // as before every wait of the door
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
// still wait to be read, the echoes wait too, and go out at the carrier
// check after the last key, or at the door's next wait (ComFlush).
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
    EXPECT_EQ(Arrived(tcp.caller), "") << "held until the door stops";
    EXPECT_EQ(line.ComCarrierLost(), 0);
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

// A caller who pastes, then hangs up: every byte sent before the hang-up is
// read, also when a read comes out as long as what was kept before it.
TEST(SocketLine, EverythingSentBeforeAHangUpIsRead) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    const std::string first(512, 'a');
    ASSERT_EQ(write(tcp.caller, first.data(), first.size()), 512);
    // Key by key, as the input loop takes them: the last key read leaves
    // the 512 bytes kept until the next read.
    std::string read;
    for (int i = 0; i < 2000 && read.size() < first.size();) {
        if (line.ComCharReady()) {
            read += static_cast<char>(line.ComReadChar());
        } else {
            usleep(1000);
            ++i;
        }
    }
    ASSERT_EQ(read, first);
    std::string rest;
    for (int i = 0; i < 1500; ++i) rest += static_cast<char>('0' + i % 10);
    ASSERT_EQ(write(tcp.caller, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    tcp.CloseCaller(false);
    ASSERT_TRUE(LostWithin(line, 2000));
    EXPECT_EQ(ReadAll(line), rest);
}

// Bytes that show where a cut or a duplicate would be: each 4-byte word is
// its own offset.
std::string Numbered(size_t bytes) {
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((i / 4) >> (8 * (i % 4)));
    return out;
}

// Reads what the caller has been sent, without waiting, up to max bytes.
std::string Drain(int fd, size_t max) {
    std::string got;
    char buffer[65536];
    while (got.size() < max) {
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, max - got.size()), MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// SIGPIPE held back while a test sends, so that one raised would be seen
// (the door ignores it; a test binary would die of it).
struct PipeSignalWatch {
    sigset_t pipe{}, old{};
    PipeSignalWatch() {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
    }
    ~PipeSignalWatch() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    bool Raised() const {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }
};

constexpr size_t kMoreThanTheSocketsHold = 16 << 20;

// A caller who takes nothing stalls the send only as long as the stall
// limit: then the line is a lost carrier, what went out is an unbroken
// start of what was sent, and later sends fail at once. A limit of 0 makes
// the first full socket buffer the end.
TEST(SocketLine, ACallerWhoStopsReadingIsALostCarrier) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    line.SetStallLimitMs(0);
    const std::string screen = Numbered(kMoreThanTheSocketsHold);
    // Should the line wait on regardless, the caller takes everything after
    // a while: the send then succeeds and the test fails instead of hanging.
    std::promise<void> returned;
    std::thread rescue([&, gone = returned.get_future()] {
        if (gone.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
        pollfd p{tcp.caller, POLLIN, 0};
        while (poll(&p, 1, 2000) == 1 && !Drain(tcp.caller, screen.size()).empty()) {
        }
    });
    PipeSignalWatch watch;
    const bool sent = line.ComSend(screen);
    returned.set_value();
    rescue.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(line.ComCarrierLost(), 1);
    EXPECT_FALSE(line.ComSend("\x1b[2J"));
    EXPECT_FALSE(watch.Raised());
    const std::string arrived = Drain(tcp.caller, screen.size());
    EXPECT_GT(arrived.size(), 0u);
    EXPECT_LT(arrived.size(), screen.size());
    EXPECT_TRUE(screen.starts_with(arrived)) << "arrived " << arrived.size() << " bytes, not a start of the screen";
}

// A caller who reads slowly is no lost carrier: the send waits for the
// room and everything arrives once, in order.
TEST(SocketLine, ASlowCallerGetsEverything) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    const std::string screen = Numbered(kMoreThanTheSocketsHold);
    std::string arrived;
    std::thread caller([&] {
        pollfd p{tcp.caller, POLLIN, 0};
        while (arrived.size() < screen.size() && poll(&p, 1, 10'000) == 1) {
            const std::string got = Drain(tcp.caller, 4096);
            if (got.empty()) break;
            arrived += got;
        }
    });
    EXPECT_TRUE(line.ComSend(screen));
    caller.join();
    EXPECT_EQ(line.ComCarrierLost(), 0);
    EXPECT_EQ(arrived.size(), screen.size());
    EXPECT_TRUE(arrived == screen);
}

struct GoneCase {
    const char* name;
    bool reset;  // SO_LINGER 0; else an orderly close
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

const auto kGoneCases = ::testing::Values(GoneCase{"PeerCloses", false}, GoneCase{"PeerResets", true});
const auto kGoneName = [](const ::testing::TestParamInfo<GoneCase>& c) { return std::string(c.param.name); };

class SocketSendFails : public ::testing::TestWithParam<GoneCase> {};

// The caller goes while a long send waits for room, a quarter of a
// megabyte in: the send fails, the line is a lost carrier (no SIGPIPE, no
// wait for the stall limit), what arrived is an unbroken start, and the key
// the line had already read still counts.
TEST_P(SocketSendFails, MidWriteIsALostCarrier) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    line.SetStallLimitMs(10'000);  // a fault fails the test rather than hanging it
    ASSERT_EQ(write(tcp.caller, "Q", 1), 1);
    pollfd key{tcp.door, POLLIN, 0};
    ASSERT_EQ(poll(&key, 1, 2000), 1);
    ASSERT_EQ(line.ComCharReady(), 1);

    const std::string screen = Numbered(kMoreThanTheSocketsHold);
    constexpr size_t kTakenFirst = 256 << 10;
    std::string arrived;
    std::thread caller([&] {
        pollfd p{tcp.caller, POLLIN, 0};
        while (arrived.size() < kTakenFirst && poll(&p, 1, 10'000) == 1) {
            arrived += Drain(tcp.caller, kTakenFirst - arrived.size());
        }
        // An orderly close first says so (the door half-closed); either way
        // the bytes left unread make the caller's end reset.
        if (!GetParam().reset) {
            shutdown(tcp.caller, SHUT_WR);
            pollfd seen{tcp.door, POLLRDHUP, 0};
            poll(&seen, 1, 2000);
        }
        tcp.CloseCaller(GetParam().reset);
    });
    PipeSignalWatch watch;
    EXPECT_FALSE(line.ComSend(screen));
    caller.join();
    EXPECT_FALSE(watch.Raised());
    EXPECT_EQ(line.ComCarrierLost(), 1);
    EXPECT_FALSE(line.ComSend("\x1b[2J"));
    EXPECT_EQ(arrived.size(), kTakenFirst);
    EXPECT_TRUE(screen.starts_with(arrived));
    EXPECT_EQ(line.ComReadChar(), 'Q');
}

// The caller has gone and no poll of the door's has seen it: the send itself
// fails (EPIPE after an orderly close, ECONNRESET after a reset). The line is
// a lost carrier and raises no SIGPIPE.
TEST_P(SocketSendFails, TheSendsOwnErrorIsALostCarrier) {
    Loopback tcp;
    SocketLine line = OpenOn(tcp.door);
    const int door = tcp.door;
    const auto waitFor = [door](short events) {
        pollfd p{door, events, 0};
        return poll(&p, 1, 2000) == 1 && (p.revents & events);
    };
    PipeSignalWatch watch;
    tcp.CloseCaller(GetParam().reset);
    if (!GetParam().reset) {
        ASSERT_TRUE(waitFor(POLLRDHUP));
        // The door's end is still open for sending: this send goes, and the
        // caller's end answers it with a reset.
        EXPECT_TRUE(line.ComSend("\x1b[0m"));
        EXPECT_TRUE(line.ComFlush());
    }
    ASSERT_TRUE(waitFor(POLLERR));
    EXPECT_FALSE(line.ComSend(Numbered(64 << 10)));
    EXPECT_FALSE(watch.Raised());
    EXPECT_EQ(line.ComCarrierLost(), 1);
    EXPECT_FALSE(line.ComSend("\x1b[2J"));
    EXPECT_TRUE(line.ComFlush());  // nothing is held back for a caller who is gone
}

INSTANTIATE_TEST_SUITE_P(Ways, SocketSendFails, kGoneCases, kGoneName);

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
    line.ComOpen({}, status);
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
    line.ComOpen({}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line.ComCarrierLost(), 1);
    for (int fd : {pipeFds[0], pipeFds[1], udp, unconnected}) close(fd);
}

}  // namespace
}  // namespace kestrel::testing
