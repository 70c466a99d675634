// SPDX-License-Identifier: GPL-2.0-or-later
// The carrier-lost event runs the handler it was armed with, once, and only
// while it is on.
#include "core/comport.h"

#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

int handlerRuns = 0;
void CountingHandler() { ++handlerRuns; }

class CarrierLostEventTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        handlerRuns = 0;
        fake.line.carrierLost = true;
        ComCarrierLost();  // the kit notices the loss
    }
};

TEST_F(CarrierLostEventTest, ArmedHandlerRunsOnceAndSwitchesTheEventOff) {
    ArmCarrierLostEvent(CountingHandler);
    EXPECT_TRUE(CarrierLostEventOn());
    DeliverCarrierLostEvent();
    DeliverCarrierLostEvent();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_FALSE(CarrierLostEventOn());
}

TEST_F(CarrierLostEventTest, OffEventHoldsTheLoss) {
    ArmCarrierLostEvent(CountingHandler);
    SetCarrierLostEvent(false);
    DeliverCarrierLostEvent();
    EXPECT_EQ(handlerRuns, 0);
    SetCarrierLostEvent(true);
    DeliverCarrierLostEvent();
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(CarrierLostEventTest, EventNeverArmedStaysSilent) {
    SetCarrierLostEvent(true);
    EXPECT_FALSE(CarrierLostEventOn());
    DeliverCarrierLostEvent();
    EXPECT_EQ(handlerRuns, 0);
}

}  // namespace
}  // namespace kestrel::testing
