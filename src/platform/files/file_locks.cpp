// SPDX-License-Identifier: GPL-2.0-or-later
// Advisory locks on companion lock files, waited for within a bound.
#include "platform/files/file_locks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files/file_errors.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"
#include "platform/host/signals.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

LockWaiting& Waiting() {
    static LockWaiting waiting;
    return waiting;
}

int64_t LockClockMs() {
    if (Waiting().nowMs) return Waiting().nowMs();
    return TheClock().MonotonicMs();
}

void LockPause(int ms) {
    if (Waiting().pause) {
        Waiting().pause(ms);
    } else if (CurrentPlatform().waiter) {
        CurrentPlatform().waiter->Wait(ms, false, false);
    } else {
        ::usleep(static_cast<useconds_t>(ms) * 1000);
    }
}

bool LockWaitInterrupted() {
    if (Waiting().interrupted) return Waiting().interrupted();
    return HangupSignalled();
}

}  // namespace

int OpenLockFile(const std::string& lockPath, FileResult& result) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW;
    constexpr const char* kOperation = "opening the lock file";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = OpenRegularFile(lockPath, kFlags, kOperation, result);
        if (fd >= 0 || result.failure.systemError != ENOENT) return fd;
        const int made = OpenRegularFile(lockPath, kFlags | O_CREAT | O_EXCL, kOperation, result, kLockFileMode);
        if (made >= 0 || result.failure.systemError != EEXIST) return made;
    }
    return -1;
}

LockWaiting& LockWaitSettings() { return Waiting(); }

ScopedFileLock::ScopedFileLock(std::string_view dosPath, Mode mode, Wait wait)
    : lockPath_(ResolvePath(dosPath) + ".lck") {
    fd_ = OpenLockFile(lockPath_, failure_);
    if (fd_ < 0) {
        outcome_ = Outcome::Failed;
        return;
    }
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const int64_t start = LockClockMs();
    const int64_t deadline = start + Waiting().boundMs;
    // A wait longer than a moment is told, and its end too.
    struct Notice {
        bool shown = false;
        void Show() {
            if (shown || !Waiting().notice) return;
            shown = true;
            Waiting().notice(true);
        }
        ~Notice() {
            if (shown && Waiting().notice) Waiting().notice(false);
        }
    } notice;
    for (;;) {
        if (::flock(fd_, operation) == 0) {
            outcome_ = Outcome::Held;
            return;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            Release(Outcome::Failed, "locking", err);
            return;
        }
        if (wait == Wait::Interruptible && LockWaitInterrupted()) {
            Release(Outcome::Interrupted, "waiting for the lock on", EINTR);
            return;
        }
        const int64_t now = LockClockMs();
        if (now - start >= kLockNoticeAfterMs) notice.Show();
        const int64_t left = deadline - now;
        if (left <= 0) {
            Release(Outcome::TimedOut, "waiting for the lock on", EWOULDBLOCK);
            return;
        }
        LockPause(static_cast<int>(std::min<int64_t>(left, kLockRetryMs)));
    }
}

void ScopedFileLock::Release(Outcome outcome, const char* operation, int err) {
    failure_ = FileFailed(operation, lockPath_, err);
    ::close(fd_);
    fd_ = -1;
    outcome_ = outcome;
}

ScopedFileLock::~ScopedFileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestrel
