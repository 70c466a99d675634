// SPDX-License-Identifier: GPL-2.0-or-later
// The door's error codes for errno, and the results that carry a failed
// file operation's code and detail.
#include "platform/files/file_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/files/paths.h"

namespace kestrel {

FileResult FileFailed(std::string_view operation, std::string_view path, int err) {
    return FileResult{DosErrorFromErrno(err), FileFailure{std::string(operation), FullPath(path), err, {}}};
}

FileResult FileRefused(std::string_view operation, std::string_view path, std::string reason, ErrorCode code) {
    return FileResult{code, FileFailure{std::string(operation), FullPath(path), 0, std::move(reason)}};
}

FileResult Worded(FileResult result, std::string told) {
    result.failure.reason = std::move(told);
    return result;
}

ErrorCode DosErrorFromErrno(int err) {
    switch (err) {
    case ENOENT: return ErrorCode::FileNotFound;
    case ENOTDIR: return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorCode::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // a file size limit: the file cannot grow, as on a full disk
        return ErrorCode::DiskFull;
    case EISDIR:
    case ELOOP: return ErrorCode::PathFileAccessError;
    case ENAMETOOLONG: return ErrorCode::BadFileName;
    case EMFILE:
    case ENFILE: return ErrorCode::TooManyFiles;
    default: return ErrorCode::DeviceIoError;
    }
}

std::string FailureReason(const FileFailure& failure) {
    if (!failure.reason.empty()) return failure.reason;
    if (failure.systemError == ELOOP) return "it is a symbolic link, which the door does not follow";
    if (failure.systemError != 0) return std::strerror(failure.systemError);
    return "";
}

}  // namespace kestrel
