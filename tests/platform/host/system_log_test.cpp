// SPDX-License-Identifier: GPL-2.0-or-later
// The system log: entries in the form the logger's socket takes, and a
// logger that stops reading never holds the door.
#include "platform/host/system_log.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fake_logger.h"

namespace kestrel::testing {
namespace {

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(SystemLog, EntryAsSyslogSendsIt) {
    EXPECT_EQ(SyslogEntry("node 3 is already in use", LocalTime(2027, 1, 4, 8, 5, 9), 1234),
              "<11>Jan  4 08:05:09 kestrel-golf[1234]: node 3 is already in use");
    EXPECT_EQ(SyslogEntry("x", LocalTime(1993, 12, 25, 23, 59, 0), 7), "<11>Dec 25 23:59:00 kestrel-golf[7]: x");
}

// A directory of its own for the logger's socket.
class LoggerDir {
public:
    LoggerDir() {
        char pattern[] = "/tmp/kestrel-log-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~LoggerDir() { std::filesystem::remove_all(dir_); }
    LoggerDir(const LoggerDir&) = delete;
    LoggerDir& operator=(const LoggerDir&) = delete;
    std::string Socket() const { return dir_ + "/log"; }

private:
    std::string dir_;
};

TEST(SystemLog, ReachesTheLogger) {
    LoggerDir dir;
    FakeLogger logger(dir.Socket());
    ASSERT_TRUE(logger.Bound());
    Syslog log(dir.Socket());
    log.Write("fatal error 61 (Disk Full) in line 7");
    log.Write("second");
    const std::vector<std::string> entries = logger.Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string tail = " kestrel-golf[" + std::to_string(getpid()) + "]: fatal error 61 (Disk Full) in line 7";
    EXPECT_TRUE(entries[0].starts_with("<11>")) << entries[0];
    EXPECT_TRUE(entries[0].ends_with(tail)) << entries[0];
    EXPECT_TRUE(entries[1].ends_with("]: second")) << entries[1];
}

// A logger that has stopped reading: its queue fills after a few entries.
// The door writes on at once; the entries that do not fit are lost. The
// writing runs in a child so that a door that waited fails the test
// instead of holding it.
TEST(SystemLog, FullQueueNeverWaits) {
    constexpr int kEntries = 2000;
    LoggerDir dir;
    FakeLogger logger(dir.Socket());
    ASSERT_TRUE(logger.Bound());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Syslog log(dir.Socket());
        for (int i = 0; i < kEntries; ++i) log.Write("entry " + std::to_string(i));
        _exit(0);
    }
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    pollfd ended{pidfd, POLLIN, 0};
    const bool done = poll(&ended, 1, 10000) == 1;
    if (!done) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pidfd);
    ASSERT_TRUE(done) << "writing to a full log waited";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> entries = logger.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_LT(entries.size(), static_cast<size_t>(kEntries));
    EXPECT_TRUE(entries[0].ends_with("]: entry 0")) << entries[0];
}

TEST(SystemLog, NoLoggerIsNoFault) {
    Syslog log("/nonexistent/kestrel/log");
    log.Write("nobody hears this");
    SUCCEED();
}

}  // namespace
}  // namespace kestrel::testing
