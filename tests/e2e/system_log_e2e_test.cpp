// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary's system log: a door with a fatal error reaches the
// logger on /dev/log, and a logger that has stopped reading (its queue
// full) never holds the door. The door runs in a mount namespace of its own
// whose /dev/log is the test's socket: root only.
#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/other_user.h"
#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 20000;

// A logger's socket in the work directory that nobody reads but the test.
class Logger {
public:
    explicit Logger(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address_.sun_family = AF_UNIX;
        path.copy(address_.sun_path, sizeof address_.sun_path - 1);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
    }
    ~Logger() { close(fd_); }
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    bool Bound() const { return bound_; }
    // Sends entries ("x") of its own until the queue takes no more; true
    // when it is full.
    bool Fill() const {
        const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bool full = false;
        if (connect(sender, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0) {
            for (int i = 0; i < 100000 && !full; ++i) full = send(sender, "x", 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
        }
        close(sender);
        return full;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        char buffer[2048];
        for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) entries.emplace_back(buffer, n);
        return entries;
    }

private:
    int fd_ = -1;
    sockaddr_un address_{};
    bool bound_ = false;
};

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
    Logger logger(socket);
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
