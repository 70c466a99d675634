// SPDX-License-Identifier: GPL-2.0-or-later
// Appending to a file and truncating an append away again.
#include "platform/files/appends.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_errors.h"
#include "platform/files/file_ownership.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"

namespace kestrel {

namespace {

// Opens the file for appending, creating it when missing; created says
// whether this call made it. Several nodes may race to make it.
int OpenForAppend(const std::string& path, Links links, bool& created, ErrorCode& error) {
    const int flags = O_WRONLY | O_APPEND | NoFollow(links);
    created = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = OpenRegularFile(path, flags, "opening", error);
        if (fd >= 0 || LastFileFailure().systemError != ENOENT) return fd;
        const int made = OpenRegularFile(path, flags | O_CREAT | O_EXCL, "opening", error, 0666);
        if (made >= 0) {
            created = true;
            return made;
        }
        if (LastFileFailure().systemError != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

ErrorCode AppendToFile(std::string_view dosPath, std::string_view contents, Links links, long* sizeBefore) {
    const std::string path = ResolvePath(dosPath);
    bool created = false;
    ErrorCode openError = ErrorCode::None;
    const int fd = OpenForAppend(path, links, created, openError);
    if (fd < 0) return openError;
    struct stat before {};
    if (::fstat(fd, &before) != 0) before.st_size = 0;
    if (created && links == Links::Refuse) OpenToSharingGroup(fd, path);
    if (sizeBefore) *sizeBefore = static_cast<long>(before.st_size);
    ErrorCode error = ErrorCode::None;
    if (!WriteAllBytes(fd, contents) || ::fsync(fd) != 0) error = NoteFileFailure("appending to", path, errno);
    // A failed append leaves the file as it was: no half line, and no empty
    // file where there was none. Lines another writer added meanwhile stay.
    bool emptyAgain = false;
    struct stat now {};
    if (error != ErrorCode::None && ::fstat(fd, &now) == 0 &&
        now.st_size <= before.st_size + static_cast<off_t>(contents.size())) {
        emptyAgain = ::ftruncate(fd, before.st_size) == 0 && before.st_size == 0;
    }
    if (::close(fd) != 0 && error == ErrorCode::None) error = NoteFileFailure("appending to", path, errno);
    if (error != ErrorCode::None && created && emptyAgain) ::unlink(path.c_str());
    return error;
}

ErrorCode TruncateFile(std::string_view dosPath, long size, Links links) {
    const std::string path = ResolvePath(dosPath);
    ErrorCode openError = ErrorCode::None;
    const int fd = OpenRegularFile(path, O_WRONLY | NoFollow(links), "opening", openError);
    if (fd < 0) return openError;
    ErrorCode error = ErrorCode::None;
    if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) error = NoteFileFailure("truncating", path, errno);
    ::close(fd);
    return error;
}

}  // namespace kestrel
