// SPDX-License-Identifier: GPL-2.0-or-later
// A sysop's console (KESTREL_CONSOLE) the door cannot use: the caller plays
// on, and the sysop is told once, with the device and the reason, on
// standard error and in the error log.
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/other_user.h"
#include "support/pty_harness.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;
constexpr uid_t kNodeUser = 64101;
constexpr gid_t kBbsGroup = 64100;

// A terminal as the system hands out a virtual console (/dev/tty8): root's,
// group tty, 0620. Its master is held for the test's length.
class RootsTerminal {
public:
    RootsTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        const group* tty = getgrnam("tty");
        ready_ = chown(path_.c_str(), 0, tty ? tty->gr_gid : 5) == 0 && chmod(path_.c_str(), 0620) == 0;
    }
    ~RootsTerminal() {
        if (master_ >= 0) close(master_);
    }
    RootsTerminal(const RootsTerminal&) = delete;
    RootsTerminal& operator=(const RootsTerminal&) = delete;
    bool Ready() const { return ready_; }
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
    bool ready_ = false;
};

struct RefusedConsole {
    const char* name;
    const char* device;  // "" for a terminal of root's
    const char* reason;
};

void PrintTo(const RefusedConsole& c, std::ostream* out) { *out << c.name; }

class ConsoleRefusal : public ::testing::TestWithParam<RefusedConsole> {};

TEST_P(ConsoleRefusal, IsToldOnce) {
    const RefusedConsole& c = GetParam();
    PtyHarness door;
    door.WriteFile("DOOR.SYS", CallerDoorSys());
    WriteDoorSetup(door, "DOOR.SYS");
    RootsTerminal roots;
    std::string device = c.device;
    if (device.empty()) {
        // The door as a node user of the BBS's group, in its own directory.
        if (!RunningAsRoot()) GTEST_SKIP() << "needs a node user besides root";
        ASSERT_TRUE(roots.Ready());
        device = roots.Path();
        ASSERT_EQ(chown(door.WorkDir().c_str(), kNodeUser, kBbsGroup), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(door.WorkDir()))
            ASSERT_EQ(lchown(entry.path().c_str(), kNodeUser, kBbsGroup), 0);
        door.RunAs(kNodeUser, kBbsGroup, {kBbsGroup});
    }
    door.SetEnv("KESTREL_CONSOLE", device);
    const std::string errors = door.WorkDir() + "/standard-error";
    door.SendStandardErrorTo(errors);
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[1;1R");
    ASSERT_TRUE(door.ReadCallerUntil("ENTER", kTimeoutMs)) << door.CallerOutput();
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);

    const std::string told = "Kestrel Golf: opening the sysop's console (KESTREL_CONSOLE) " + device +
                             " failed: " + c.reason + "; the door runs without a local screen";
    const std::string standardError = door.ReadFile("standard-error");
    EXPECT_EQ(Count(standardError, told), 1) << standardError;
    EXPECT_EQ(Count(door.ReadFile("PORTCO.ERR"), told), 1) << door.ReadFile("PORTCO.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ConsoleRefusal,
    ::testing::Values(RefusedConsole{"Missing", "/dev/kestrel-no-such-tty", "No such file or directory"},
                      RefusedConsole{"NoTerminal", "/dev/null", "it is not a terminal"},
                      RefusedConsole{"CallersOwn", "/dev/tty", "it is the caller's own terminal"},
                      RefusedConsole{"RootsTty", "", "Permission denied"}),
    [](const ::testing::TestParamInfo<RefusedConsole>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestrel::testing
