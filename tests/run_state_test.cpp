// SPDX-License-Identifier: GPL-2.0-or-later
// The one reset puts every item of the run-long state back as at program
// start, so that no test, fuzz run or benchmark sees what the one before
// left behind.
#include "run_state.h"

#include <filesystem>

#include "core/comport.h"
#include "core/fault_notes.h"
#include "core/session_state.h"
#include "session/ending/carrier_loss.h"
#include "game/state/game_state.h"
#include "game/play/shots.h"
#include "platform/files/file_locks.h"
#include "platform/files/file_notices.h"
#include "platform/host/signals.h"
#include "support/fake_platform.h"
#include "support/signal_scope.h"

namespace kestrel::testing {
namespace {

class RunStateTest : public DoorTest {};

TEST_F(RunStateTest, EveryItemIsPutBack) {
    SignalScope signals;
    raise(SIGHUP);
    ASSERT_TRUE(HangupSignalled());
    LockWaitSettings().boundMs = 1;
    std::string noticed;
    SetFileNoticeHandler([&noticed](std::string_view text) { noticed += text; });
    Session().Caller.UserName = "LEFT OVER";
    Game().HoleCount = 7;
    ArmCarrierLostEvent(HandleCarrierLoss);
    SetRollSourceForTesting([](int) { return 99; });
    FakePlatform other;

    ResetRunState(other.services);

    EXPECT_EQ(Session().Caller.UserName, "");
    EXPECT_EQ(Game().HoleCount, GameState{}.HoleCount);
    EXPECT_FALSE(CarrierLostEventOn());
    SetCarrierLostEvent(true);
    EXPECT_FALSE(CarrierLostEventOn()) << "the old handler is still armed";
    const int roll = DrawRoll(4);
    EXPECT_GE(roll, 1);
    EXPECT_LE(roll, 4);
    EXPECT_EQ(&TheClock(), &other.clock);
    EXPECT_FALSE(HangupSignalled());
    EXPECT_EQ(LockWaitSettings().boundMs, LockWaiting{}.boundMs);
    FileNotice("to standard error, not to the old handler");
    EXPECT_EQ(noticed, "");
}

// A log that cannot be written is told once; after the reset, a new run
// tells it again.
TEST_F(RunStateTest, TheToldLogFailureIsForgotten) {
    std::filesystem::create_directory(dir / kErrorLogFile);  // the log cannot be opened
    LogNotice("first");
    LogNotice("second");
    const std::string once = fake.errors.text;
    EXPECT_NE(once.find(kErrorLogFile), std::string::npos) << once;
    EXPECT_EQ(once.find(kErrorLogFile), once.rfind(kErrorLogFile)) << once;

    ResetRunState(fake.services);
    fake.errors.text.clear();
    fake.systemLog.entries.clear();
    LogNotice("third");
    LogNotice("first");
    EXPECT_NE(fake.errors.text.find(kErrorLogFile), std::string::npos) << fake.errors.text;
    // The system log, too, has each of them again in the new run.
    EXPECT_EQ(fake.systemLog.entries.size(), 3u);
}

}  // namespace
}  // namespace kestrel::testing
