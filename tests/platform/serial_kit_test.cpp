#include "platform/serial_kit.h"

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

}  // namespace
}  // namespace kestrel::testing
