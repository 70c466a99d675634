// SPDX-License-Identifier: GPL-2.0-or-later
// Advisory locks that guard the shared files (score file, play log) between
// nodes: held on a companion lock file, had the moment they are free, and
// given up on only when one holder keeps them without any progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/file_errors.h"

namespace kestrel {

// Lock files are made readable and writable by their owner and readable by
// the group (before the umask): taking a lock needs only read permission,
// so the nodes share the lock files through a common group.
constexpr unsigned kLockFileMode = 0640;
// How often a wait looks at the hang-up, the clock and the guarded file.
constexpr int kLockCheckMs = 50;

// Opens (creating when missing) a lock file, as a regular file only: a FIFO
// or device planted in its place is refused, never waited on. Reading is
// all a lock needs, so a lock file that another user made is still usable.
// -1 with the failure in result.
int OpenLockFile(const std::string& lockPath, FileResult& result);

// How long and how a lock is waited for. Empty functions mean the
// platform's clock and waiter, and a hang-up signal as the interruption.
struct LockWaiting {
    // The longest the guarded file may stay unchanged while another
    // process holds the lock: holders that write to it, one after another,
    // are waited for however many they are.
    int64_t boundMs = 5000;
    std::function<int64_t()> nowMs;
    // Instead of the waiter's wait in the kernel: a pause after which the
    // lock is tried again.
    std::function<void(int)> pause;
    std::function<bool()> interrupted;
    // Told true once a wait has lasted kLockNoticeAfterMs, and false when
    // that wait ends, so that whoever waits on the door can be told why.
    std::function<void(bool waiting)> notice;
};
constexpr int kLockNoticeAfterMs = 500;
LockWaiting& LockWaitSettings();

// An advisory lock held for the object's lifetime. The lock lives on a
// companion file ("<path>.lck") so that it survives the guarded file being
// replaced by rename. The wait ends when the guarded file has not changed
// for LockWaitSettings().boundMs; an interruptible wait also ends early on
// a hang-up.
class ScopedFileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Wait { Interruptible, Uninterrupted };
    enum class Outcome { Held, Failed, TimedOut, Interrupted };
    ScopedFileLock(std::string_view dosPath, Mode mode, Wait wait = Wait::Interruptible);
    ~ScopedFileLock();
    ScopedFileLock(const ScopedFileLock&) = delete;
    ScopedFileLock& operator=(const ScopedFileLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    Outcome Result() const { return outcome_; }
    const std::string& LockPath() const { return lockPath_; }
    // Why the lock is not held (the opening of the lock file, the lock, the
    // wait), once it is not.
    const FileFailure& Failure() const { return failure_.failure; }

private:
    void Release(Outcome outcome, const char* operation, int err);
    std::string lockPath_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
    FileResult failure_;
};

}  // namespace kestrel
