// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing records at an offset inside an existing file.
#include "platform/files/records_in_place.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_errors.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"

namespace kestrel {

namespace {

// A record that lies outside the file: the system would call the offset
// invalid, the door calls it a bad record number.
FileResult OutsideTheFile(std::string_view operation, const std::string& path) {
    FileResult outside = FileFailed(operation, path, EINVAL);
    outside.code = ErrorCode::BadRecordNumber;
    return outside;
}

}  // namespace

bool WithinOnePage(long offset, size_t length) {
    static const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    if (offset < 0 || length == 0) return length == 0;
    return offset / page == (offset + static_cast<long>(length) - 1) / page;
}

FileResult CheckWritableInPlace(std::string_view dosPath, long offset, size_t length) {
    const std::string path = ResolvePath(dosPath);
    FileResult openError;
    const int fd = OpenRegularFile(path, O_WRONLY, "opening", openError);
    if (fd < 0) return openError;
    struct stat st {};
    const bool inside = ::fstat(fd, &st) == 0 && offset >= 0 &&
                        static_cast<long long>(offset) + static_cast<long long>(length) <= st.st_size;
    ::close(fd);
    if (inside) return {};
    return OutsideTheFile("writing a record of", path);
}

FileResult ReadInPlace(std::string_view dosPath, long offset, size_t length, std::string& bytes) {
    bytes.clear();
    const std::string path = ResolvePath(dosPath);
    FileResult error;
    const int fd = OpenRegularFile(path, O_RDONLY, "opening", error);
    if (fd < 0) return error;
    std::string read(length, '\0');
    size_t done = 0;
    while (done < length && offset >= 0) {
        const ssize_t n = ::pread(fd, read.data() + done, length - done, offset + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = FileFailed("reading a record of", path, errno);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error.Failed()) return error;
    if (done < length || offset < 0) {
        return OutsideTheFile("reading a record of", path);
    }
    bytes = std::move(read);
    return {};
}

FileResult WriteInPlace(std::string_view dosPath, long offset, std::string_view bytes) {
    const std::string path = ResolvePath(dosPath);
    FileResult openError;
    const int fd = OpenRegularFile(path, O_WRONLY, "opening", openError);
    if (fd < 0) return openError;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || offset < 0 ||
        static_cast<long long>(offset) + static_cast<long long>(bytes.size()) > st.st_size) {
        ::close(fd);
        return OutsideTheFile("writing a record of", path);
    }
    FileResult error;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<long>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = FileFailed("writing a record of", path, errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!error.Failed() && ::fsync(fd) != 0) error = FileFailed("writing a record of", path, errno);
    if (::close(fd) != 0 && !error.Failed()) error = FileFailed("writing a record of", path, errno);
    return error;
}

}  // namespace kestrel
