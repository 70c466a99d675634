// SPDX-License-Identifier: GPL-2.0-or-later
// The door's sends are gathered and written together, on the serial kit
// (standard I/O on two pipes) and on the socket line (TCP on 127.0.0.1)
// alike: nothing goes out before a flush point, everything sent before one
// has gone out once it is passed, in the order sent, however the sends cross
// the most that is held; a caller who answers a prompt only once all of it
// has arrived gets the door's wait answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wait/poll_waiter.h"
#include "platform/line/held_back_sends.h"
#include "platform/line/serial_kit.h"
#include "platform/line/socket_line.h"
#include "support/tcp_loopback.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 5000;

// A line and the caller's two ends: where the door's output arrives and
// where the caller's keys go in.
class Rig {
public:
    virtual ~Rig() = default;
    virtual CallerLine& Line() = 0;
    virtual int FromDoor() const = 0;
    virtual int ToDoor() const = 0;

    // Everything that has arrived now, without waiting.
    std::string Arrived() const {
        std::string bytes;
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(FromDoor(), chunk, sizeof chunk);
            if (n <= 0) return bytes;
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }
    // Waits until `count` bytes have arrived (or the time is up).
    std::string ArrivedAtLeast(size_t count) const {
        std::string bytes = Arrived();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{FromDoor(), POLLIN, 0};
            poll(&p, 1, 100);
            bytes += Arrived();
        }
        return bytes;
    }
};

class KitOnPipes final : public Rig {
public:
    KitOnPipes() {
        if (pipe2(toDoor_, O_CLOEXEC) != 0 || pipe2(toCaller_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        fcntl(toCaller_[0], F_SETFL, O_NONBLOCK);
        kit_ = std::make_unique<LinuxSerialKit>(toDoor_[0], toCaller_[1]);
        int16_t status = 0;
        kit_->ComOpen({}, status);
    }
    ~KitOnPipes() override {
        kit_.reset();
        for (int fd : {toDoor_[0], toDoor_[1], toCaller_[0], toCaller_[1]}) close(fd);
    }
    CallerLine& Line() override { return *kit_; }
    int FromDoor() const override { return toCaller_[0]; }
    int ToDoor() const override { return toDoor_[1]; }

private:
    int toDoor_[2] = {-1, -1};
    int toCaller_[2] = {-1, -1};
    std::unique_ptr<LinuxSerialKit> kit_;
};

class SocketOnLoopback final : public Rig {
public:
    SocketOnLoopback() {
        fcntl(tcp_.caller, F_SETFL, O_NONBLOCK);
        line_ = std::make_unique<SocketLine>(tcp_.door);
        int16_t status = 0;
        line_->ComOpen({}, status);
    }
    CallerLine& Line() override { return *line_; }
    int FromDoor() const override { return tcp_.caller; }
    int ToDoor() const override { return tcp_.caller; }

private:
    Loopback tcp_;
    std::unique_ptr<SocketLine> line_;
};

struct RigCase {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
};
void PrintTo(const RigCase& c, std::ostream* out) { *out << c.name; }

const RigCase kRigs[] = {
    {"Kit", [] { return std::make_unique<KitOnPipes>(); }},
    {"Socket", [] { return std::make_unique<SocketOnLoopback>(); }},
};

// The points where the door stops gathering and writes what it has sent.
struct FlushPoint {
    const char* name;
    std::function<void(CallerLine&)> pass;
};
void PrintTo(const FlushPoint& p, std::ostream* out) { *out << p.name; }

const FlushPoint kFlushPoints[] = {
    {"WaitForAKey", [](CallerLine& line) { PollWaiter(nullptr, nullptr, &line).Wait(0, false, true); }},
    {"Pause", [](CallerLine& line) { PollWaiter(nullptr, nullptr, &line).Wait(0, false, false); }},
    {"CarrierCheck", [](CallerLine& line) { EXPECT_EQ(line.ComCarrierLost(), 0); }},
    {"Flush", [](CallerLine& line) { EXPECT_TRUE(line.ComFlush()); }},
    {"Close", [](CallerLine& line) { line.ComClose(); }},
};

class SendsGather : public ::testing::TestWithParam<std::tuple<RigCase, FlushPoint>> {};

TEST_P(SendsGather, GoOutAtTheFlush) {
    const auto [rigCase, point] = GetParam();
    const std::unique_ptr<Rig> rig = rigCase.make();
    for (const char* piece : {"\x1b[2J", "\x1b[2;31fTitle", "\r\n", "\x1b[23;26fPress ENTER to Continue "}) {
        EXPECT_TRUE(rig->Line().ComSend(piece));
    }
    EXPECT_EQ(rig->Arrived(), "") << "gathered until the door stops";
    point.pass(rig->Line());
    const std::string whole = "\x1b[2J\x1b[2;31fTitle\r\n\x1b[23;26fPress ENTER to Continue ";
    EXPECT_EQ(rig->ArrivedAtLeast(whole.size()), whole);
}

INSTANTIATE_TEST_SUITE_P(Lines, SendsGather,
                         ::testing::Combine(::testing::ValuesIn(kRigs), ::testing::ValuesIn(kFlushPoints)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

class GatheredLine : public ::testing::TestWithParam<RigCase> {};

// Sends of every size around the most held, many of them: at the flush every
// byte is there once, in order (each piece is numbered, so a lost, doubled
// or swapped piece shows).
TEST_P(GatheredLine, NoByteIsLostOrMovedAcrossTheMostHeld) {
    const std::unique_ptr<Rig> rig = GetParam().make();
    const size_t most = HeldBackSends::kMostHeld;
    std::string expected;
    int number = 0;
    for (size_t size : {most - 3, size_t{5}, most, size_t{1}, most + 1, size_t{2}, size_t{7}}) {
        std::string piece = "<" + std::to_string(number++) + ">";
        piece.resize(std::max(size, piece.size()), static_cast<char>('a' + number));
        ASSERT_TRUE(rig->Line().ComSend(piece));
        expected += piece;
    }
    EXPECT_TRUE(rig->Line().ComFlush());
    const std::string arrived = rig->ArrivedAtLeast(expected.size());
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_TRUE(arrived == expected) << "the bytes arrived out of order";
}

// A caller answers only once the whole prompt is on the screen: the prompt
// has to be out before the door sleeps in its poll, or the door would wait
// for a key that never comes.
TEST_P(GatheredLine, ThePromptIsOutBeforeTheDoorWaits) {
    const std::unique_ptr<Rig> rig = GetParam().make();
    const std::string prompt = "\x1b[22;32f\x1b[1;35;40mSelect club >\x1b[0m";
    std::thread caller([&] {
        if (rig->ArrivedAtLeast(prompt.size()) == prompt) {
            [[maybe_unused]] const auto n = write(rig->ToDoor(), "5", 1);
        }
    });
    for (size_t at = 0; at < prompt.size(); at += 7) EXPECT_TRUE(rig->Line().ComSend(prompt.substr(at, 7)));
    PollWaiter(nullptr, nullptr, &rig->Line()).Wait(kTimeoutMs, false, true);
    caller.join();
    ASSERT_EQ(rig->Line().ComCharReady(), 1) << "the caller never saw the prompt";
    EXPECT_EQ(rig->Line().ComReadChar(), '5');
}

// While more of the caller's keys wait to be read, a carrier check leaves
// the echoes gathered; once the last key is read, it writes them.
TEST_P(GatheredLine, EchoesGatherWhileKeysWait) {
    const std::unique_ptr<Rig> rig = GetParam().make();
    CallerLine& line = rig->Line();
    ASSERT_EQ(write(rig->ToDoor(), "abc", 3), 3);
    PollWaiter(nullptr, nullptr, &line).Wait(kTimeoutMs, false, true);
    for (int key = 0; key < 3; ++key) {
        ASSERT_EQ(line.ComCharReady(), 1);
        EXPECT_TRUE(line.ComSend(std::string(1, static_cast<char>(line.ComReadChar() - 32))));
        if (key < 2) {
            EXPECT_EQ(line.ComCarrierLost(), 0);
            EXPECT_EQ(rig->Arrived(), "") << "written while keys still waited";
        }
    }
    EXPECT_EQ(line.ComCarrierLost(), 0);
    EXPECT_EQ(rig->ArrivedAtLeast(3), "ABC");
}

INSTANTIATE_TEST_SUITE_P(Lines, GatheredLine, ::testing::ValuesIn(kRigs),
                         [](const auto& param) { return std::string(param.param.name); });

// A screen is one segment sent at once: Nagle's algorithm is off on a TCP
// caller's socket. Another stream socket (a local one) opens as before.
TEST(SocketNoDelay, IsSetOnATcpCallersSocket) {
    SocketOnLoopback rig;
    const int fd = rig.Line().Fd();
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

TEST(SocketNoDelay, ALocalStreamSocketStillOpens) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    SocketLine line(pair[0]);
    int16_t status = 0;
    line.ComOpen({}, status);
    EXPECT_EQ(status, kFossilReady);
    EXPECT_TRUE(line.ComSend("hi"));
    EXPECT_TRUE(line.ComFlush());
    char got[4] = {};
    EXPECT_EQ(read(pair[1], got, sizeof got), 2);
    line.ComClose();
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
}  // namespace kestrel::testing
