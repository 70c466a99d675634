// SPDX-License-Identifier: GPL-2.0-or-later
// Locks held for the rest of the run: flock(2) on a file, which the kernel
// lets go however the process ends (an exit, a crash, SIGKILL), so that no
// stale lock is ever left behind for the next door.
#pragma once

#include <string>

#include "platform/files/file_errors.h"

namespace kestrel {

enum class RunLockResult { Held, Busy, Failed };

// Takes an exclusive lock on the file without waiting; the file is made
// (with kLockFileMode) when it is missing and may be read-only to us; a
// FIFO or device in its place is refused at once. Busy: another process
// holds it. Failed: failure says why. A lock the run holds already is Held
// again.
RunLockResult HoldRunLock(const std::string& path, FileResult& failure);
// Lets go of every lock taken (a new run in tests).
void ReleaseRunLocks();

}  // namespace kestrel
