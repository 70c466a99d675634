// SPDX-License-Identifier: GPL-2.0-or-later
// Opening files as regular files only, and whole reads and writes on a
// descriptor.
#include "platform/files/regular_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_errors.h"

namespace kestrel {

bool WriteAllBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

namespace {

// The file's type in words, for a refusal.
const char* FileTypeText(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

FileResult NotRegularFile(const char* operation, const std::string& path, mode_t type) {
    return FileRefused(operation, path, std::string("it is ") + FileTypeText(type) + ", not a regular file",
                       ErrorCode::PathFileAccessError);
}

}  // namespace

FileResult FindRegularFile(const std::string& path, const char* operation) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileFailed(operation, path, errno);
    if (S_ISDIR(st.st_mode)) return FileFailed(operation, path, EISDIR);
    if (!S_ISREG(st.st_mode)) return NotRegularFile(operation, path, st.st_mode);
    return FileResult{};
}

// Opens a file that the door reads or writes as a file. Opening a FIFO
// would wait for its other end without limit, and a device such as
// /dev/zero never ends: the open does not wait (O_NONBLOCK, cleared once the
// file is known to be a regular one), and anything but a regular file is
// refused. -1 with the failure in result under the operation's name.
int OpenRegularFile(const std::string& path, int flags, const char* operation, FileResult& result, mode_t mode) {
    result = FileResult{};
    const auto refuse = [&](mode_t type) {
        result = NotRegularFile(operation, path, type);
        return -1;
    };
    struct stat st {};
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        // A FIFO nobody reads refuses a non-blocking open for writing.
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
        result = FileFailed(operation, path, err);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        result = FileFailed(operation, path, errno);
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        result = FileFailed(operation, path, EISDIR);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st.st_mode);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

int NoFollow(Links links) { return links == Links::Refuse ? O_NOFOLLOW : 0; }

// Reads everything from an open descriptor, at most `most` bytes; 0, errno,
// or EFBIG when the file holds more.
int ReadAllBytes(int fd, std::string& contents, size_t most) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (contents.size() + static_cast<size_t>(n) > most) return EFBIG;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace kestrel
