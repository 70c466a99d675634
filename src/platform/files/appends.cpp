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
int OpenForAppend(const std::string& path, Links links, bool& created, FileResult& error, int access = O_WRONLY) {
    const int flags = access | O_APPEND | NoFollow(links);
    created = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = OpenRegularFile(path, flags, "opening", error);
        if (fd >= 0 || error.failure.systemError != ENOENT) return fd;
        const int made = OpenRegularFile(path, flags | O_CREAT | O_EXCL, "opening", error, 0666);
        if (made >= 0) {
            created = true;
            return made;
        }
        if (error.failure.systemError != EEXIST) return -1;
    }
    return -1;
}

// True when the file's last byte ends a line (or the file is empty).
bool EndsWithLineEnd(int fd, off_t size) {
    if (size == 0) return true;
    char last = 0;
    return ::pread(fd, &last, 1, size - 1) == 1 && (last == '\n' || last == '\r');
}

FileResult Append(std::string_view dosPath, std::string_view contents, Links links, long* sizeBefore,
                  bool endLastLine) {
    const std::string path = ResolvePath(dosPath);
    bool created = false;
    FileResult openError;
    const int fd = OpenForAppend(path, links, created, openError, endLastLine ? O_RDWR : O_WRONLY);
    if (fd < 0) return openError;
    struct stat before {};
    if (::fstat(fd, &before) != 0) before.st_size = 0;
    if (created && links == Links::Refuse) OpenToSharingGroup(fd, path);
    if (sizeBefore) *sizeBefore = static_cast<long>(before.st_size);
    std::string ended;
    if (endLastLine && !EndsWithLineEnd(fd, before.st_size)) {
        ended = "\r\n" + std::string(contents);
        contents = ended;
    }
    FileResult error;
    if (!WriteAllBytes(fd, contents) || ::fsync(fd) != 0) error = FileFailed("appending to", path, errno);
    // A failed append leaves the file as it was: no half line, and no empty
    // file where there was none. Lines another writer added meanwhile stay.
    bool emptyAgain = false;
    struct stat now {};
    if (error.Failed() && ::fstat(fd, &now) == 0 &&
        now.st_size <= before.st_size + static_cast<off_t>(contents.size())) {
        emptyAgain = ::ftruncate(fd, before.st_size) == 0 && before.st_size == 0;
    }
    if (::close(fd) != 0 && !error.Failed()) error = FileFailed("appending to", path, errno);
    if (error.Failed() && created && emptyAgain) ::unlink(path.c_str());
    return error;
}

}  // namespace

FileResult AppendToFile(std::string_view dosPath, std::string_view contents, Links links, long* sizeBefore) {
    return Append(dosPath, contents, links, sizeBefore, false);
}

FileResult AppendLinesToFile(std::string_view dosPath, std::string_view lines, Links links, long* sizeBefore) {
    return Append(dosPath, lines, links, sizeBefore, true);
}

FileResult TruncateFile(std::string_view dosPath, long size, Links links) {
    const std::string path = ResolvePath(dosPath);
    FileResult openError;
    const int fd = OpenRegularFile(path, O_WRONLY | NoFollow(links), "opening", openError);
    if (fd < 0) return openError;
    FileResult error;
    if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) error = FileFailed("truncating", path, errno);
    ::close(fd);
    return error;
}

}  // namespace kestrel
