/*
 * File access for paths written the DOS way: names are matched to existing entries without regard
 * to case, and errno values become ErrorCode. Reading goes through OpenForReading, either whole
 * into a string, which LineReader splits into lines, or chunk by chunk in FileLineStream. Writing
 * replaces a file by way of a temporary one, appends to it, or overwrites bytes within its present
 * size. ScopedFileLock locks a companion file, because a replaced file is a new inode and a lock
 * on the old one would no longer guard the path.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

std::string WithSlashes(std::string_view dosPath) {
    std::string path(dosPath);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name matches name without regard to case, or "".
std::string FindCaseless(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* entry = readdir(d)) {
        // Where several entries differ only in case, the first one readdir returns is taken, and
        // that order is not fixed.
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// On false, errno is still that of the failed write; callers turn it into their error code.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A descriptor for reading the file, or -1 with error set (a directory
// counts as an error).
int OpenForReading(std::string_view dosPath, ErrorCode& error) {
    error = ErrorCode::None;
    const int fd = ::open(ResolvePath(dosPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = DosErrorFromErrno(errno);
        return -1;
    }
    struct stat st {};
    // open with O_RDONLY succeeds on a directory and only a later read would fail, so directories
    // are turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = ErrorCode::PathFileAccessError;
        return -1;
    }
    return fd;
}

}  // namespace

// A path that exists as written is used unchanged. Otherwise its elements are walked from the
// left, each kept if it exists or else replaced by its caseless match. Given a directory "data",
// "DATA\NEW.TXT" becomes "data/NEW.TXT" when no such file is there, so the result can also name a
// file about to be created.
std::string ResolvePath(std::string_view dosPath) {
    std::string path = WithSlashes(dosPath);
    if (path.empty() || Exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = path[0] == '/' ? 1 : 0;
    bool matching = true;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string element = path.substr(start, end - start);
        // Doubled and trailing slashes give empty elements, which are dropped: "a//b" becomes
        // "a/b".
        if (!element.empty()) {
            std::string candidate = JoinPath(resolved, element);
            if (matching && !Exists(candidate)) {
                std::string match = FindCaseless(resolved, element);
                if (!match.empty()) {
                    candidate = JoinPath(resolved, match);
                } else {
                    // Nothing can exist below a missing element, so the remaining ones are joined
                    // as given without searching directories.
                    matching = false;
                }
            }
            resolved = candidate;
        }
        start = end + 1;
    }
    return resolved;
}

bool FileExists(std::string_view dosPath) {
    struct stat st {};
    return ::stat(ResolvePath(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ErrorCode DosErrorFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return ErrorCode::FileNotFound;
    case ENOTDIR:
        return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorCode::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return ErrorCode::DiskFull;
    case EISDIR:
        return ErrorCode::PathFileAccessError;
    case ENAMETOOLONG:
        return ErrorCode::BadFileName;
    case EMFILE:
    case ENFILE:
        return ErrorCode::TooManyFiles;
    default:
        return ErrorCode::DeviceIoError;
    }
}

std::shared_ptr<LineReader> LineReader::Open(std::string_view dosPath, ErrorCode& error) {
    std::string text;
    if (!ReadWholeFile(dosPath, text, error)) return nullptr;
    return std::shared_ptr<LineReader>(new LineReader(std::move(text)));
}

std::shared_ptr<LineReader> LineReader::FromText(std::string text) {
    return std::shared_ptr<LineReader>(new LineReader(std::move(text)));
}

// A line ends at CR, LF or CR LF. "A\r\n\r\nB" gives "A", "" and "B"; a line ending at the very
// end of the text does not add an empty line.
bool LineReader::ReadLine(std::string& line) {
    line.clear();
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) {
        line = text_.substr(pos_);
        pos_ = text_.size();
        return true;
    }
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
}

// When a read fails part way, the result is false but contents keeps the bytes read until then.
bool ReadWholeFile(std::string_view dosPath, std::string& contents, ErrorCode& error) {
    contents.clear();
    const int fd = OpenForReading(dosPath, error);
    if (fd < 0) return false;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = DosErrorFromErrno(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

std::unique_ptr<FileLineStream> FileLineStream::Open(std::string_view dosPath, ErrorCode& error,
                                                     size_t chunkBytes) {
    const int fd = OpenForReading(dosPath, error);
    if (fd < 0) return nullptr;
    // At least one byte, since a read of zero bytes returns 0 and would look like the end of the
    // file.
    return std::unique_ptr<FileLineStream>(new FileLineStream(fd, std::max<size_t>(chunkBytes, 1)));
}

FileLineStream::FileLineStream(int fd, size_t chunkBytes)
    : fd_(fd), buffer_(new char[chunkBytes]), chunkBytes_(chunkBytes) {}

FileLineStream::~FileLineStream() { ::close(fd_); }

// False means either the end of the file or a failure; error_ tells them apart. The buffer counts
// as empty in both cases.
bool FileLineStream::Fill() {
    pos_ = length_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), chunkBytes_);
        if (n >= 0) {
            length_ = static_cast<size_t>(n);
            return n > 0;
        }
        if (errno != EINTR) {
            error_ = DosErrorFromErrno(errno);
            return false;
        }
    }
}

// The piece points into buffer_, so it holds only until the next call. A line longer than what is
// buffered comes in several pieces: with chunks of 4, "ABCDEF\n" gives "ABCD" with endsLine false,
// then "EF" with endsLine true.
bool FileLineStream::ReadPiece(std::string_view& piece, bool& endsLine) {
    for (;;) {
        if (pos_ == length_ && !Fill()) {
            // If the file stops after "ABCD" without a line ending, that piece went out with
            // endsLine false, so one empty piece follows to close the line. After a read error the
            // line is left open.
            if (error_ != ErrorCode::None || !midLine_) return false;
            // The last line has no line ending.
            midLine_ = false;
            piece = {};
            endsLine = true;
            return true;
        }
        // A CR LF pair may be split between two chunks. The CR has already ended the line, so a LF
        // coming first in the next chunk is skipped instead of giving an empty line.
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* start = buffer_.get() + pos_;
        const size_t available = length_ - pos_;
        size_t end = 0;
        while (end < available && start[end] != '\r' && start[end] != '\n') ++end;
        piece = std::string_view(start, end);
        endsLine = end < available;
        midLine_ = !endsLine;
        if (endsLine) skipLineFeed_ = start[end] == '\r';
        pos_ += endsLine ? end + 1 : end;
        return true;
    }
}

bool FileLineStream::Rewind() {
    pos_ = length_ = 0;
    // A skip left over from a CR would otherwise swallow a LF that is the first byte of the file.
    skipLineFeed_ = midLine_ = false;
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    error_ = DosErrorFromErrno(errno);
    return false;
}

// Readers see either the old contents or the new, never a mixture, because the finished temporary
// file is renamed over the path. On failure the temporary file is removed.
ErrorCode WriteFileAtomic(std::string_view dosPath, std::string_view contents) {
    const std::string path = ResolvePath(dosPath);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // The temporary file goes in the target's own directory, as rename cannot cross file systems.
    std::string temp = JoinPath(dir == "." ? "" : dir, ".kestrel-XXXXXX");
    if (dir == ".") temp = ".kestrel-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return DosErrorFromErrno(errno);
    // Keep the old file's permissions where there is one.
    struct stat st {};
    // mkstemp creates the file with mode 0600, so the permissions have to be set explicitly.
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 makes
        // a new file 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    ErrorCode error = ErrorCode::None;
    // The data is flushed before the rename, so that after a crash the path does not name a file
    // whose contents never reached the disk.
    if (!WriteAll(fd, contents) || ::fsync(fd) != 0) error = DosErrorFromErrno(errno);
    if (::close(fd) != 0 && error == ErrorCode::None) error = DosErrorFromErrno(errno);
    if (error == ErrorCode::None && ::rename(temp.c_str(), path.c_str()) != 0) error = DosErrorFromErrno(errno);
    if (error != ErrorCode::None) ::unlink(temp.c_str());
    return error;
}

ErrorCode AppendToFile(std::string_view dosPath, std::string_view contents) {
    const std::string path = ResolvePath(dosPath);
    // O_APPEND places each write at the file's current end, even when another process has added to
    // it since the open.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return DosErrorFromErrno(errno);
    ErrorCode error = ErrorCode::None;
    if (!WriteAll(fd, contents)) error = DosErrorFromErrno(errno);
    if (::close(fd) != 0 && error == ErrorCode::None) error = DosErrorFromErrno(errno);
    return error;
}

ErrorCode WriteInPlace(std::string_view dosPath, long offset, std::string_view bytes) {
    const std::string path = ResolvePath(dosPath);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    struct stat st {};
    // The file is neither created nor made longer: in a file of 100 bytes, 10 bytes at offset 90
    // fit, while 11 give BadRecordNumber and nothing is written.
    if (::fstat(fd, &st) != 0 || offset < 0 ||
        static_cast<long long>(offset) + static_cast<long long>(bytes.size()) > st.st_size) {
        ::close(fd);
        return ErrorCode::BadRecordNumber;
    }
    ErrorCode error = ErrorCode::None;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<long>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = DosErrorFromErrno(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == ErrorCode::None && ::fsync(fd) != 0) error = DosErrorFromErrno(errno);
    if (::close(fd) != 0 && error == ErrorCode::None) error = DosErrorFromErrno(errno);
    return error;
}

// Waits until the lock is granted. If the companion file cannot be opened or locked, fd_ is -1 and
// no lock is held.
ScopedFileLock::ScopedFileLock(std::string_view dosPath, Mode mode) {
    const std::string lockPath = ResolvePath(dosPath) + ".lck";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    int rc;
    do {
        rc = ::flock(fd_, mode == Mode::Shared ? LOCK_SH : LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ScopedFileLock::~ScopedFileLock() {
    // Closing the descriptor releases the lock. The companion file stays, since removing it could
    // leave two processes holding locks on different inodes.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestrel
