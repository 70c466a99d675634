#include "platform/serial_kit.h"

#include "platform/poll_waiter.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace kestrel::testing {
namespace {

// A caller's line on a pseudo-terminal whose other side reads nothing, so
// that sends fill it and then wait.
class HeldLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        setenv("KESTREL_COM1", ptsname(master_), 1);
        int16_t irq = 0;
        kit_.ComOpen(1, irq, 8, 0, 0, 3, 0);
        ASSERT_EQ(kit_.LastError(), "");
    }
    void TearDown() override {
        kit_.ComClose();
        unsetenv("KESTREL_COM1");
        if (master_ >= 0) close(master_);
    }

    int master_ = -1;
    LinuxSerialKit kit_;
};

TEST_F(HeldLineTest, ALineThatTakesNothingPastTheStallLimitCountsAsHungUp) {
    EXPECT_TRUE(kit_.ComSend("hello"));
    EXPECT_EQ(kit_.ComCarrierLost(), 0);
    // A limit of zero: the first wait for room gives up at once.
    kit_.SetStallLimitMs(0);
    EXPECT_FALSE(kit_.ComSend(std::string(1 << 20, 'x')));
    EXPECT_EQ(kit_.ComCarrierLost(), 1);
}

using CallerLinePollTest = HeldLineTest;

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

}  // namespace
}  // namespace kestrel::testing
