// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a piece of a test as a user who owns none of the test's files, the
// way the nodes of a BBS run as its user while a sysop's run left files of
// root's behind. Under root the child becomes "nobody" (65534); under any
// other user it stays that user, who then owns the files the test made
// (such a test checks what it can and skips the rest).
#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::testing {

inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// In a forked child: becomes nobody when running as root; false when that
// failed.
inline bool BecomeOtherUser() {
    return !RunningAsRoot() || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

// The child's exit status: what body returned, 100 when it died, 101 when
// the user could not be changed.
inline int RunAsOtherUser(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!BecomeOtherUser()) ::_exit(101);
        int status = 0;
        try {
            status = body();
        } catch (...) {
            status = 100;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Lets the other user into the test's directory.
inline void OpenToOtherUsers(const std::filesystem::path& dir) {
    std::filesystem::permissions(dir, std::filesystem::perms::all);
}

}  // namespace kestrel::testing
