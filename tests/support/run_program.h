// SPDX-License-Identifier: GPL-2.0-or-later
// Running a program from an end-to-end test the way a shell or a cron job
// does: standard input empty, both outputs read to their end, and a time
// limit after which the program is killed, so that a hung door fails its
// test instead of holding the suite.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::testing {

// What a program said and how it ended.
struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not end in time (it is killed)
    std::string out;
    std::string err;
};
// Runs argv[0] (a path) in dir with standard input empty, reading both
// outputs, for at most timeoutMs. A program that cannot be started has
// status -1 and the reason in err.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir, int timeoutMs);

// Who a program runs as: its user, group, supplementary groups and umask,
// as a service manager or cron sets them (a test under root may use any).
struct RunIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    mode_t umask = 022;
};
// RunProgram, the program running as who (the test must be root).
ProgramRun RunProgramAs(const RunIdentity& who, const std::vector<std::string>& argv, const std::filesystem::path& dir,
                        int timeoutMs);

// Checks the condition every 10 ms until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Milliseconds on the steady clock.
int64_t NowMs();
// Waits up to timeoutMs for the child: its exit status (128 + the signal
// that ended it), or -1.
int ReapWithin(pid_t pid, int timeoutMs);

}  // namespace kestrel::testing
