// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/serial_kit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <memory>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line/inherited_line.h"
#include "platform/wait/poll_waiter.h"
#include "platform/host/signals.h"

namespace kestrel::testing {
namespace {

enum class LineMode { Uart, Fossil };
void PrintTo(LineMode mode, std::ostream* out) { *out << (mode == LineMode::Uart ? "UART" : "FOSSIL"); }

std::string ModeName(const ::testing::TestParamInfo<LineMode>& param) {
    return param.param == LineMode::Uart ? "Uart" : "Fossil";
}

// A caller's line on a pseudo-terminal. In UART mode the kit opens the slave
// by its path; in FOSSIL mode the slave stands for standard input and output,
// opened blocking and in the settings a BBS leaves (echo, line editing,
// signals), as a BBS hands it over. The test holds the master and reads
// nothing from it unless it says so, so that sends fill the line and wait.
class CallerPty {
public:
    CallerPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(slave_, &t);
        t.c_iflag |= ICRNL | IXON;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        tcsetattr(slave_, TCSANOW, &t);
        tcgetattr(slave_, &original_);
    }
    ~CallerPty() {
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }
    bool Ready() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& Path() const { return path_; }
    int Slave() const { return slave_; }
    const termios& Original() const { return original_; }
    termios Now() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    // Bytes sent to the caller and not yet read.
    int Waiting() const {
        int n = 0;
        ioctl(master_, FIONREAD, &n);
        return n;
    }
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    termios original_{};
};

bool IsRaw(const termios& t) { return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST); }

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

class CallerLineTest : public ::testing::TestWithParam<LineMode> {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Ready());
        setenv("KESTREL_COM1", pty_.Path().c_str(), 1);
        InstallSignalHandlers();
        ClearHangupSignal();
    }
    void TearDown() override {
        kit_.Release();
        ClearHangupSignal();
        unsetenv("KESTREL_COM1");
    }
    void Open() {
        int16_t statusOrIrq = 0;
        kit_.ComOpen({.UseFossil = GetParam() == LineMode::Fossil}, statusOrIrq);
        ASSERT_GE(kit_.Fd(), 0) << kit_.LastOpenFailure().reason;
        ASSERT_EQ(kit_.LastOpenFailure().errorNumber, 0);
        if (GetParam() == LineMode::Fossil) {
            ASSERT_EQ(statusOrIrq, LinuxSerialKit::kFossilAnswer);
        }
    }
    // Sends on another thread; true when the send ended within the time (the
    // result in `sent`). A send that does not end is freed by a hang-up so
    // that the test itself ends.
    bool SendEnds(const std::string& bytes, bool& sent) {
        auto send = std::async(std::launch::async, [&] { return kit_.ComSend(bytes); });
        if (send.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            pty_.CloseMaster();
            send.wait();
            return false;
        }
        sent = send.get();
        return true;
    }

    CallerPty pty_;
    LinuxSerialKit kit_{pty_.Slave(), pty_.Slave()};
};

TEST_P(CallerLineTest, StalledLineIsHungUp) {
    Open();
    EXPECT_TRUE(kit_.ComSend("hello"));
    EXPECT_EQ(kit_.ComCarrierLost(), 0);
    // A limit of zero: the first wait for room gives up at once.
    kit_.SetStallLimitMs(0);
    bool sent = true;
    ASSERT_TRUE(SendEnds(std::string(1 << 20, 'x'), sent)) << "the send waited for a caller who reads nothing";
    EXPECT_FALSE(sent);
    EXPECT_EQ(kit_.ComCarrierLost(), 1);
}

// A hang-up signal ends a send that waits for room, and nothing at all goes
// out after it (the lost carrier's screen clear included).
TEST_P(CallerLineTest, HangupEndsHeldSend) {
    Open();
    bool sent = true;
    auto send = std::async(std::launch::async, [&] { return kit_.ComSend(std::string(1 << 20, 'x')); });
    // Wait until the line is full and the send is held.
    for (int i = 0; i < 2000 && send.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i) {
        if (pty_.Waiting() > 0 && i > 20) break;
    }
    raise(SIGHUP);
    if (send.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        pty_.CloseMaster();
        send.wait();
        FAIL() << "the send went on after SIGHUP";
    }
    sent = send.get();
    EXPECT_FALSE(sent);
    const int waiting = pty_.Waiting();
    EXPECT_FALSE(kit_.ComSend("\x1b[2J"));
    EXPECT_EQ(pty_.Waiting(), waiting);
}

INSTANTIATE_TEST_SUITE_P(Modes, CallerLineTest, ::testing::Values(LineMode::Uart, LineMode::Fossil), ModeName);

using FossilLineTest = CallerLineTest;

// The idle re-open closes and opens the port again; in FOSSIL mode the
// connection must stay raw in between, or the caller's Ctrl-C becomes
// SIGINT and keys are echoed by the kernel. The BBS's settings come back once,
// at the end, and standard output blocks again as it did.
TEST_P(FossilLineTest, RawAcrossReopen) {
    const int flagsBefore = fcntl(pty_.Slave(), F_GETFL);
    Open();
    EXPECT_TRUE(IsRaw(pty_.Now()));
    EXPECT_TRUE(fcntl(pty_.Slave(), F_GETFL) & O_NONBLOCK);
    kit_.ComClose();
    EXPECT_TRUE(IsRaw(pty_.Now())) << "the BBS's settings came back during the re-open";
    Open();
    EXPECT_TRUE(IsRaw(pty_.Now()));
    kit_.Release();
    EXPECT_TRUE(SameSettings(pty_.Now(), pty_.Original()));
    EXPECT_EQ(fcntl(pty_.Slave(), F_GETFL), flagsBefore);
}

// A caller who hung up (before start-up or during a re-open) is a lost
// carrier, not a missing driver.
TEST_P(FossilLineTest, AHungUpConnectionOpensAsALostCarrier) {
    pty_.CloseMaster();
    Open();
    EXPECT_EQ(kit_.ComCarrierLost(), 1);
    EXPECT_FALSE(kit_.ComSend("x"));
}

INSTANTIATE_TEST_SUITE_P(Modes, FossilLineTest, ::testing::Values(LineMode::Fossil), ModeName);

// Standard input or output that cannot carry the caller: no driver answer.
struct UnusableCase {
    const char* name;
    int inFlags;   // how the input descriptor is opened, -1 for none
    int outFlags;  // the same for the output
};
void PrintTo(const UnusableCase& c, std::ostream* out) { *out << c.name; }

class UnusableFossilLine : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableFossilLine, GetsNoDriverAnswer) {
    CallerPty pty;
    ASSERT_TRUE(pty.Ready());
    const auto openAs = [&](int flags) { return flags < 0 ? -1 : open(pty.Path().c_str(), flags | O_NOCTTY); };
    const int in = openAs(GetParam().inFlags);
    const int out = openAs(GetParam().outFlags);
    {
        LinuxSerialKit kit(in, out);
        int16_t status = 0;
        kit.ComOpen({}, status);
        EXPECT_NE(status, LinuxSerialKit::kFossilAnswer);
        EXPECT_EQ(kit.LastOpenFailure().errorNumber, EBADF);
        EXPECT_EQ(kit.Fd(), -1);
    }
    for (int fd : {in, out}) {
        if (fd >= 0) close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, UnusableFossilLine,
                         ::testing::Values(UnusableCase{"InputClosed", -1, O_RDWR},
                                           UnusableCase{"OutputClosed", O_RDWR, -1},
                                           UnusableCase{"InputWriteOnly", O_WRONLY, O_RDWR},
                                           UnusableCase{"OutputReadOnly", O_RDWR, O_RDONLY}),
                         [](const ::testing::TestParamInfo<UnusableCase>& param) {
                             return std::string(param.param.name);
                         });

// A UART caller's line on a pseudo-terminal, opened by the fixture.
class UartLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        setenv("KESTREL_COM1", ptsname(master_), 1);
        int16_t irq = 0;
        kit_.ComOpen({.UseFossil = false}, irq);
        ASSERT_GE(kit_.Fd(), 0) << kit_.LastOpenFailure().reason;
        ASSERT_EQ(kit_.LastOpenFailure().errorNumber, 0);
    }
    void TearDown() override {
        kit_.ComClose();
        unsetenv("KESTREL_COM1");
        if (master_ >= 0) close(master_);
    }

    int master_ = -1;
    LinuxSerialKit kit_;
};

using CallerLinePollTest = UartLineTest;

// The door's blocking poll tells the kit what it found; the kit then reads
// without a poll of its own and trusts a quiet answer until the next poll.
TEST_F(CallerLinePollTest, TheKitGoesByWhatTheDoorsPollFound) {
    PollWaiter waiter(nullptr, nullptr, &kit_);
    ASSERT_EQ(write(master_, "ab", 2), 2);
    waiter.Wait(5000, false, true);  // returns at once: the bytes are there
    EXPECT_EQ(kit_.ComReadChar(), 'a');
    EXPECT_EQ(kit_.ComReadChar(), 'b');
    EXPECT_EQ(kit_.ComCharReady(), 0);

    // A byte that comes after a poll found the line quiet waits for the next poll.
    ASSERT_EQ(write(master_, "c", 1), 1);
    kit_.NotePolled(0, true);
    EXPECT_EQ(kit_.ComCharReady(), 0);
    waiter.Wait(5000, false, true);
    EXPECT_EQ(kit_.ComReadChar(), 'c');

    // The hang-up comes from the poll's own answer.
    close(master_);
    master_ = -1;
    EXPECT_EQ(kit_.ComCarrierLost(), 0);  // not polled yet since the last answer
    waiter.Wait(5000, false, true);
    EXPECT_EQ(kit_.ComCarrierLost(), 1);
}

// A connection handed over on two pipes, which pass bytes at once (a
// pseudo-terminal delivers them a moment later): what the kit sends is on
// the caller's side as soon as the send returns.
class HeldBackSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(toDoor_), 0);
        ASSERT_EQ(pipe(toCaller_), 0);
        fcntl(toCaller_[0], F_SETFL, O_NONBLOCK);
        kit_ = std::make_unique<LinuxSerialKit>(toDoor_[0], toCaller_[1]);
        int16_t status = 0;
        kit_->ComOpen({}, status);
        ASSERT_EQ(status, LinuxSerialKit::kFossilAnswer);
    }
    void TearDown() override {
        kit_.reset();
        for (int fd : {toDoor_[0], toDoor_[1], toCaller_[0], toCaller_[1]}) close(fd);
    }
    void Type(std::string_view bytes) {
        ASSERT_EQ(write(toDoor_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the caller has been sent since the last look.
    std::string Received() {
        std::string bytes;
        char chunk[256];
        ssize_t n = 0;
        while ((n = read(toCaller_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
        return bytes;
    }

    int toDoor_[2] = {-1, -1};
    int toCaller_[2] = {-1, -1};
    std::unique_ptr<LinuxSerialKit> kit_;
};

// The echoes of a paste go out in a few writes, not one per key: a send is
// held back, and goes out at the carrier check after the last waiting key,
// at the next wait, or at ComClose. A send with nothing waiting waits for
// the door's next wait too.
TEST_F(HeldBackSendTest, EchoesOfBytesStillWaitingGoOutTogether) {
    PollWaiter waiter(nullptr, nullptr, kit_.get());
    EXPECT_TRUE(kit_->ComSend("hi"));
    EXPECT_EQ(Received(), "");
    waiter.Wait(0, false, false);
    EXPECT_EQ(Received(), "hi");

    Type("abc");
    waiter.Wait(5000, false, true);
    for (const char* echo : {"A", "B"}) {
        kit_->ComReadChar();
        EXPECT_TRUE(kit_->ComSend(echo));
    }
    EXPECT_EQ(Received(), "");
    kit_->ComReadChar();
    EXPECT_TRUE(kit_->ComSend("C"));
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(kit_->ComCarrierLost(), 0);
    EXPECT_EQ(Received(), "ABC");

    Type("de");
    waiter.Wait(5000, false, true);
    kit_->ComReadChar();
    EXPECT_TRUE(kit_->ComSend("D"));
    EXPECT_EQ(Received(), "");
    waiter.Wait(0, false, false);
    EXPECT_EQ(Received(), "D");

    EXPECT_EQ(kit_->ComReadChar(), 'e');
    Type("fg");
    waiter.Wait(5000, false, true);
    kit_->ComReadChar();
    EXPECT_TRUE(kit_->ComSend("F"));
    kit_->ComClose();
    EXPECT_EQ(Received(), "F");
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// A plain file (or a socket) as the caller's serial line would have the
// door's output written over it and its contents read as keys: a COM device
// and a handed-over serial descriptor must both be terminals.
class NotASerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kestrel-serial-XXXXXX";
        file_ = mkstemp(name);
        path_ = name;
        ASSERT_GE(file_, 0);
        ASSERT_EQ(write(file_, "precious", 8), 8);
    }
    void TearDown() override {
        close(file_);
        unlink(path_.c_str());
        unsetenv("KESTREL_COM1");
    }
    std::string Contents() const {
        char buffer[32] = {};
        const ssize_t n = pread(file_, buffer, sizeof buffer, 0);
        return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }

    int file_ = -1;
    std::string path_;
};

TEST_F(NotASerialLineTest, AComDeviceThatIsAFileIsNotOpened) {
    setenv("KESTREL_COM1", path_.c_str(), 1);
    LinuxSerialKit kit;
    int16_t irq = 0;
    kit.ComOpen({.UseFossil = false}, irq);
    EXPECT_EQ(kit.LastOpenFailure().errorNumber, ENOTTY);
    EXPECT_EQ(kit.LastOpenFailure().reason, "not a serial line (Inappropriate ioctl for device)");
    EXPECT_EQ(kit.LastOpenFailure().device, path_);
    EXPECT_EQ(kit.Fd(), -1);
    EXPECT_EQ(kit.ComCarrierLost(), 1);
    EXPECT_FALSE(kit.ComSend("overwritten"));
    EXPECT_EQ(Contents(), "precious");
}

TEST_F(NotASerialLineTest, AHandedOverDescriptorMustBeATerminal) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    CallerPty pty;
    ASSERT_TRUE(pty.Ready());
    const int slave = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    const std::pair<int, std::string> cases[] = {
        {file_, "not a serial line (Inappropriate ioctl for device)"},
        {pair[0], "not a serial line (Inappropriate ioctl for device)"},
        {slave, ""},
    };
    for (const auto& [fd, reason] : cases) {
        std::string why;
        const std::unique_ptr<CallerLine> line = OpenInheritedLine(LineBase::SerialDescriptor, fd, why);
        EXPECT_EQ(why, reason) << fd;
        EXPECT_EQ(line == nullptr, !reason.empty()) << fd;
    }
    EXPECT_EQ(Contents(), "precious");
    for (int fd : {pair[0], pair[1], slave}) close(fd);
}

}  // namespace
}  // namespace kestrel::testing
