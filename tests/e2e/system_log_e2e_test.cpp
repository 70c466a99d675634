// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary's system log: a door with a fatal error reaches the
// logger on /dev/log, and a logger that has stopped reading (its queue
// full) never holds the door. The door runs in a mount namespace of its own
// whose /dev/log is the test's socket: root only.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_logger.h"
#include "support/other_user.h"
#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 20000;

// Starts the door for a caller on standard I/O whose drop file is missing (a
// fatal error), in a mount namespace whose /dev/log is the socket.
void StartWithLogger(PtyHarness& door, const std::string& socket) {
    WriteDoorSetup(door, "DOOR.SYS");
    door.SetEnv("KESTREL_CONSOLE", "");
    door.Start({"-m", "/bin/sh", "-c",
                "mount --make-rprivate / && mount -t tmpfs none /dev && touch /dev/log && mount --bind " + socket +
                    " /dev/log && exec " KESTREL_BINARY " KESTRL.CFG FD"},
               PtyHarness::Line::Fossil, "/usr/bin/unshare");
}

class SystemLogE2E : public ::testing::TestWithParam<bool> {};

TEST_P(SystemLogE2E, FatalErrorNeverWaitsForTheLogger) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a mount namespace of its own";
    const bool full = GetParam();
    PtyHarness door;
    const std::string socket = door.WorkDir() + "/log";
    FakeLogger logger(socket);
    ASSERT_TRUE(logger.Bound());
    if (full) {
        ASSERT_TRUE(logger.Fill());
    }
    StartWithLogger(door, socket);
    EXPECT_TRUE(door.ReadCallerUntil("The game has a problem and must end; please tell the sysop.", kTimeoutMs))
        << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1) << "the door waited for the logger";
    EXPECT_NE(door.ReadFile("PORTCO.ERR").find("ERROR #  53 "), std::string::npos) << door.ReadFile("PORTCO.ERR");
    const std::vector<std::string> entries = logger.Entries();
    if (full) {
        for (const std::string& entry : entries) EXPECT_EQ(entry, "x") << "an entry went into a full queue";
        return;
    }
    ASSERT_EQ(entries.size(), 1u);
    const std::string tail = " kestrel-golf[" + std::to_string(door.Pid()) + "]: fatal error 53 (File not found)";
    EXPECT_TRUE(entries[0].starts_with("<11>")) << entries[0];
    EXPECT_NE(entries[0].find(tail), std::string::npos) << entries[0];
}

INSTANTIATE_TEST_SUITE_P(Queues, SystemLogE2E, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
    return std::string(param.param ? "Full" : "Open");
});

}  // namespace
}  // namespace kestrel::testing
