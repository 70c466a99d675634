// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/ending/carrier_loss.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

TEST_F(SupervisionTest, CarrierLossScreenAndDropFile) {
    fake.line.carrierLost = true;
    fake.line.Take();
    EXPECT_EQ(RunUntilEnd([] { HandleCarrierLoss(); }), 0);

    const std::string expected = "Carrier lost ... Loading Eagle's Nest";
    EXPECT_EQ(ScreenRow(10, 20, 19 + static_cast<int>(expected.size())), expected);
    for (int col = 20; col < 36; ++col) EXPECT_EQ(AttrAt(10, col), 0x0C) << col;
    for (int col = 36; col < 20 + static_cast<int>(expected.size()); ++col) EXPECT_EQ(AttrAt(10, col), 0x0B) << col;
    EXPECT_EQ(fake.line.Take(), "");  // nothing gets through a dead line
    EXPECT_FALSE(CarrierLostEventOn());
    const std::string written = ReadFile("DOOR.SYS");
    EXPECT_TRUE(Contains(written, "JOHN SMITH\r\n"));
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_EQ(fake.line.closeCount, 1);
}

TEST_F(SupervisionTest, CarrierLossWithTheLocalScreenOff) {
    Session().Caller.LocalScreenOn = 0;
    fake.line.carrierLost = true;
    EXPECT_EQ(RunUntilEnd([] { HandleCarrierLoss(); }), 0);
    EXPECT_EQ(ScreenRow(10), std::string(80, ' '));
    EXPECT_TRUE(DropFileWritten());
}

struct WhereCase {
    const char* where;
    void (*step)();
};

void PrintTo(const WhereCase& c, std::ostream* out) { *out << c.where; }

class CarrierLossWhereTest : public SupervisionTest, public ::testing::WithParamInterface<WhereCase> {};

TEST_P(CarrierLossWhereTest, EndsWithTheCarrierLostScreen) {
    fake.line.carrierLost = true;
    EXPECT_EQ(RunUntilEnd(GetParam().step), 0);
    EXPECT_EQ(ScreenRow(10, 20, 35), "Carrier lost ...");
    EXPECT_TRUE(DropFileWritten());
    EXPECT_FALSE(Contains(fake.line.Take(), "Thank you"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CarrierLossWhereTest,
    ::testing::Values(WhereCase{"pausing", [] { Pause(5); }},
                      WhereCase{"zeroPause",
                                [] {
                                    Session().PausePercent = 0;
                                    Pause(5);
                                }},
                      WhereCase{"sending", [] { DisplayText("Hole 1", {.Foreground = 15, .Background = 0}); }},
                      WhereCase{"newlines", [] { NewLines(1); }}, WhereCase{"clearing", [] { ClearScreen(0); }},
                      WhereCase{"restoring", [] { RestoreScreen(ScreenImage{}); }}),
    [](const ::testing::TestParamInfo<WhereCase>& param) { return std::string(param.param.where); });

struct SignalCase {
    int signal;
    int localMode;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << (c.signal == SIGHUP    ? "hangup"
             : c.signal == SIGTERM ? "terminate"
                                   : "signal")
         << (c.localMode ? " local" : " remote");
}

class HangupSignalTest : public SupervisionTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(HangupSignalTest, EndsLikeALostCarrier) {
    SignalScope scope;
    Session().Caller.LocalMode = static_cast<int16_t>(GetParam().localMode);
    if (GetParam().localMode == 1) SetCarrierLostEvent(false);  // a local run arms no event
    raise(GetParam().signal);
    fake.line.Take();
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(ScreenRow(10, 20, 35), "Carrier lost ...");
    EXPECT_FALSE(Contains(fake.line.Take(), "Thank you"));
    EXPECT_TRUE(DropFileWritten());
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignalTest,
                         ::testing::Values(SignalCase{SIGHUP, 0}, SignalCase{SIGHUP, 1}, SignalCase{SIGTERM, 0},
                                           SignalCase{SIGTERM, 1}),
                         CaseNames());

TEST_F(SupervisionTest, SecondHangupDuringTheExitChangesNothing) {
    SignalScope scope;
    fake.line.carrierLost = true;
    raise(SIGHUP);
    // The line is dead and the signal stays raised while the exit clears the
    // screen and writes the drop file; neither starts a second exit.
    EXPECT_EQ(RunUntilEnd([] { DeliverCarrierLostEvent(); }), 0);
    EXPECT_FALSE(CarrierLostEventOn());
    EXPECT_TRUE(Contains(ReadFile("DOOR.SYS"), "JOHN SMITH\r\n"));
    EXPECT_EQ(fake.line.closeCount, 1);
}

}  // namespace
}  // namespace kestrel::testing
