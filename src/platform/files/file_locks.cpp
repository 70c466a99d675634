// SPDX-License-Identifier: GPL-2.0-or-later
// Advisory locks on companion lock files, waited for within a bound.
#include "platform/files/file_locks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_errors.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"
#include "platform/host/signals.h"
#include "platform/host/clock.h"
#include "platform/host/waiter.h"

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

// Waits up to ms for the lock: in the kernel, so that it is had the moment
// it is free; with a pause of the tests' own, by trying again after it.
// 0 once held, EWOULDBLOCK or EINTR while not, else the failure's errno.
int WaitForLockFor(int fd, int operation, int ms) {
    if (Waiting().pause) {
        Waiting().pause(ms);
        return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
    }
    if (InstalledWaiter()) return InstalledWaiter()->WaitForLock(fd, operation, ms);
    return BlockOnLock(fd, operation, ms);
}

// What the guarded file looks like now. A holder that writes to it makes
// progress: a queue of such holders is waited for however long it is, and
// only one that holds the lock without a change for the bound ends the wait.
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& other) const {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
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
    const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    if (::flock(fd_, operation | LOCK_NB) == 0) {
        outcome_ = Outcome::Held;
        return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        Release(Outcome::Failed, "locking", errno);
        return;
    }
    const std::string guarded = lockPath_.substr(0, lockPath_.size() - 4);
    FileStamp stamp = StampOf(guarded);
    const int64_t start = LockClockMs();
    int64_t progressAt = start;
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
        if (wait == Wait::Interruptible && LockWaitInterrupted()) {
            Release(Outcome::Interrupted, "waiting for the lock on", EINTR);
            return;
        }
        const int64_t now = LockClockMs();
        const FileStamp seen = StampOf(guarded);
        if (!(seen == stamp)) {
            stamp = seen;
            progressAt = now;
        }
        if (now - start >= kLockNoticeAfterMs) notice.Show();
        const int64_t left = progressAt + Waiting().boundMs - now;
        if (left <= 0) {
            Release(Outcome::TimedOut, "waiting for the lock on", EWOULDBLOCK);
            return;
        }
        const int err = WaitForLockFor(fd_, operation, static_cast<int>(std::min<int64_t>(left, kLockCheckMs)));
        if (err == 0) {
            outcome_ = Outcome::Held;
            return;
        }
        if (err != EWOULDBLOCK && err != EINTR) {
            Release(Outcome::Failed, "locking", err);
            return;
        }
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
