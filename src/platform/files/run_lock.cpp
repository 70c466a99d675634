// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files/run_lock.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/file_locks.h"

namespace kestrel {

namespace {
std::vector<int>& HeldDescriptors() {
    static std::vector<int> held;
    return held;
}
// The run holds this file's lock already (a second session in one process).
bool AlreadyHeld(int fd) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0) return false;
    for (const int held : HeldDescriptors()) {
        struct stat other {};
        if (fstat(held, &other) == 0 && other.st_dev == opened.st_dev && other.st_ino == opened.st_ino) return true;
    }
    return false;
}

}  // namespace

RunLockResult HoldRunLock(const std::string& path, FileResult& failure) {
    // Read access is enough for flock, so a file another node user made
    // with group read permission serves every node. Not inherited by the
    // sysop's shell, which would otherwise keep the node taken.
    const int fd = OpenLockFile(path, failure);
    if (fd < 0) {
        failure.failure.operation = "locking";
        return RunLockResult::Failed;
    }
    if (AlreadyHeld(fd)) {
        close(fd);
        return RunLockResult::Held;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return RunLockResult::Busy;
        failure = FileFailed("locking", path, err);
        return RunLockResult::Failed;
    }
    HeldDescriptors().push_back(fd);
    return RunLockResult::Held;
}

void ReleaseRunLocks() {
    for (const int fd : HeldDescriptors()) close(fd);
    HeldDescriptors().clear();
}

}  // namespace kestrel
