// SPDX-License-Identifier: GPL-2.0-or-later
// What a failed file operation tells: the door's error code for the
// system's errno, and the failure itself (operation, path, reason).
#pragma once

#include <string>
#include <string_view>

#include "platform/host/error_codes.h"

namespace kestrel {

// The door's error code (FileNotFound, PermissionDenied, DiskFull,
// DeviceIoError, PathNotFound, ...) for errno.
ErrorCode DosErrorFromErrno(int err);

// The last file operation of this thread that failed: what was being done
// ("writing"), the file's full path, and the system's errno. The error codes
// above say little on Linux ("Permission denied" also for a read-only file
// system); this is what the sysop is told beside them.
struct FileFailure {
    std::string operation;
    std::string path;
    int systemError = 0;
    // Said in place of the system's text where the door itself refused the
    // file (one that is no regular file, one too large to read whole).
    std::string reason;
};
const FileFailure& LastFileFailure();
// Records a failure found outside this module; returns DosErrorFromErrno(err).
ErrorCode NoteFileFailure(std::string_view operation, std::string_view path, int err);
// Records a failure where the door itself refused the file; returns code.
ErrorCode NoteFileRefusal(std::string_view operation, std::string_view path, std::string reason, ErrorCode code);

}  // namespace kestrel
