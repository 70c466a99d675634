// SPDX-License-Identifier: GPL-2.0-or-later
// What a failed file operation tells: the door's error code for the
// system's errno, and the result that carries that code together with the
// failure itself (operation, path, reason).
#pragma once

#include <string>
#include <string_view>

#include "platform/host/error_codes.h"

namespace kestrel {

// The door's error code (FileNotFound, PermissionDenied, DiskFull,
// DeviceIoError, PathNotFound, ...) for errno.
ErrorCode DosErrorFromErrno(int err);

// A file operation that failed: what was being done ("writing"), the
// file's full path, and the system's errno. The error codes above say
// little on Linux ("Permission denied" also for a read-only file system);
// this is what the sysop is told beside them.
struct FileFailure {
    std::string operation;
    std::string path;
    int systemError = 0;
    // Said in place of the system's text where the door itself refused the
    // file (one that is no regular file, one too large to read whole).
    std::string reason;
};

// Why it failed, for a message: the door's own reason when it refused the
// file, else the system's text ("No space left on device").
std::string FailureReason(const FileFailure& failure);

// What a file operation gives back: the door's error code (None when it
// succeeded) and, when it failed, the failure that the code stands for. A
// caller that reports the failure passes the result on, so each report
// tells of its own operation.
struct FileResult {
    ErrorCode code = ErrorCode::None;
    FileFailure failure;

    bool Failed() const { return code != ErrorCode::None; }
};

// The result of operation failing on path with errno err: the code is
// DosErrorFromErrno(err), the path made absolute.
FileResult FileFailed(std::string_view operation, std::string_view path, int err);
// The result of the door itself refusing the file, for the reason given.
FileResult FileRefused(std::string_view operation, std::string_view path, std::string reason, ErrorCode code);
// The failed result with its reason worded whole as the sysop is told it
// (FailureReason then gives the sentence); code, operation, path and errno
// stay as they were.
FileResult Worded(FileResult result, std::string told);

}  // namespace kestrel
