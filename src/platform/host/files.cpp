// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/host/signals.h"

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
// When several do (a stale DOOR.SYS beside the door.sys a BBS just wrote),
// the one changed last.
std::string FindCaseless(const std::string& dir, const std::string& name) {
    const std::string where = dir.empty() ? "." : dir;
    DIR* d = opendir(where.c_str());
    if (!d) return {};
    std::string found;
    timespec foundTime{};
    while (dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        struct stat st {};
        const std::string path = where + "/" + entry->d_name;
        if (::stat(path.c_str(), &st) != 0) continue;
        const timespec changed = st.st_mtim;
        const bool newer = found.empty() || changed.tv_sec > foundTime.tv_sec ||
                           (changed.tv_sec == foundTime.tv_sec && changed.tv_nsec > foundTime.tv_nsec);
        if (newer) {
            found = entry->d_name;
            foundTime = changed;
        }
    }
    closedir(d);
    return found;
}

// Paths fixed by PinSpelling: the caseless key and the file it opens.
struct PinnedPath {
    std::string key;
    std::string path;
};

std::vector<PinnedPath>& PinnedPaths() {
    static std::vector<PinnedPath> pinned;
    return pinned;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool WriteAll(int fd, std::string_view bytes) {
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

thread_local FileFailure lastFailure;

std::string FullPath(std::string_view path) {
    if (!path.empty() && path[0] == '/') return std::string(path);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::string(path);
    return JoinPath(cwd, std::string(path));
}

}  // namespace

const FileFailure& LastFileFailure() { return lastFailure; }

ErrorCode NoteFileFailure(std::string_view operation, std::string_view path, int err) {
    lastFailure = FileFailure{std::string(operation), FullPath(path), err, {}};
    return DosErrorFromErrno(err);
}

namespace {

ErrorCode NoteFileRefusal(std::string_view operation, std::string_view path, std::string reason, ErrorCode code) {
    lastFailure = FileFailure{std::string(operation), FullPath(path), 0, std::move(reason)};
    return code;
}

// The file's type in words, for a refusal.
const char* FileTypeText(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Opens a file that the door reads or writes as a file. Opening a FIFO
// would wait for its other end without limit, and a device such as
// /dev/zero never ends: the open does not wait (O_NONBLOCK, cleared once the
// file is known to be a regular one), and anything but a regular file is
// refused. -1 with the failure noted under the operation's name.
int OpenRegularFile(const std::string& path, int flags, const char* operation, ErrorCode& error,
                    mode_t mode = 0) {
    error = ErrorCode::None;
    const auto refuse = [&](mode_t type) {
        error = NoteFileRefusal(operation, path, std::string("it is ") + FileTypeText(type) + ", not a regular file",
                                ErrorCode::PathFileAccessError);
        return -1;
    };
    struct stat st {};
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        // A FIFO nobody reads refuses a non-blocking open for writing.
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
        error = NoteFileFailure(operation, path, err);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = NoteFileFailure(operation, path, errno);
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = NoteFileFailure(operation, path, EISDIR);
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

}  // namespace

void PinSpelling(std::string_view spelledPath) {
    const std::string key = WithSlashes(spelledPath);
    std::erase_if(PinnedPaths(), [&](const PinnedPath& pin) { return strcasecmp(pin.key.c_str(), key.c_str()) == 0; });
    PinnedPaths().push_back(PinnedPath{key, ResolvePath(key)});
}

void ForgetPinnedSpellings() { PinnedPaths().clear(); }

std::string ResolvePath(std::string_view dosPath) {
    std::string path = WithSlashes(dosPath);
    for (const PinnedPath& pin : PinnedPaths()) {
        if (strcasecmp(pin.key.c_str(), path.c_str()) == 0) return pin.path;
    }
    if (path.empty() || Exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = path[0] == '/' ? 1 : 0;
    bool matching = true;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string element = path.substr(start, end - start);
        if (!element.empty()) {
            std::string candidate = JoinPath(resolved, element);
            if (matching && !Exists(candidate)) {
                std::string match = FindCaseless(resolved, element);
                if (!match.empty()) {
                    candidate = JoinPath(resolved, match);
                } else {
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

std::string CurrentDirectory() {
    // getcwd without a buffer allocates one as long as the path needs.
    const std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), &std::free);
    return here ? std::string(here.get()) : std::string(".");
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
    case EFBIG:  // a file size limit: the file cannot grow, as on a full disk
        return ErrorCode::DiskFull;
    case EISDIR:
    case ELOOP:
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

std::shared_ptr<LineReader> LineReader::Open(std::string_view dosPath, ErrorCode& error, Links links) {
    std::string text;
    if (!ReadWholeFile(dosPath, text, error, links)) return nullptr;
    return std::shared_ptr<LineReader>(new LineReader(std::move(text)));
}

std::shared_ptr<LineReader> LineReader::FromText(std::string text) {
    return std::shared_ptr<LineReader>(new LineReader(std::move(text)));
}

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

namespace {

int NoFollow(Links links) { return links == Links::Refuse ? O_NOFOLLOW : 0; }

// Reads everything from an open descriptor, at most `most` bytes; 0, errno,
// or EFBIG when the file holds more.
int ReadAll(int fd, std::string& contents, size_t most) {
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

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A directory that its group may write is shared by the users of that
// group (the BBS's node users, a set-group-ID directory giving its group to
// every new file): the files of that group in it are theirs together.
bool SharedWithGroup(const std::string& path, gid_t group) {
    struct stat dir {};
    return ::stat(DirectoryOf(path).c_str(), &dir) == 0 && (dir.st_mode & S_IWGRP) != 0 && dir.st_gid == group;
}

// Gives the new file the old one's mode, owner and group. The owner and
// group are set where the door may; where it may not, the sysop is told,
// unless the file stays with the group that shares the directory: there
// whichever node user wrote it last owns it.
void KeepOwnership(int fd, const struct stat& old, const std::string& path) {
    ::fchmod(fd, old.st_mode & 07777);
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
    const bool groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || old.st_gid == ::getegid();
    // The mode may carry bits that only made sense for the old owner.
    ::fchmod(fd, old.st_mode & 07777);
    if (groupKept && SharedWithGroup(path, old.st_gid)) return;
    const std::string what = old.st_uid != ::geteuid() ? (groupKept ? "owner" : "owner and group") : "group";
    FileNotice("Kestrel Golf: replaced " + FullPath(path) + " with a new " + what +
               " (the door may not keep the old one); the BBS may need it set back");
}

// In a directory shared through its group, each node user must be able to
// append to and replace the file another one wrote, whatever that one's
// umask or the old file's mode: a file of that group written there gets
// group read and write on top.
void OpenToSharingGroup(int fd, const std::string& path) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !SharedWithGroup(path, file.st_gid)) return;
    const mode_t groupAccess = S_IRGRP | S_IWGRP;
    if ((file.st_mode & groupAccess) != groupAccess) ::fchmod(fd, (file.st_mode & 07777) | groupAccess);
}

std::function<void(std::string_view)>& NoticeHandler() {
    static std::function<void(std::string_view)> handler;
    return handler;
}

}  // namespace

void SetFileNoticeHandler(std::function<void(std::string_view)> handler) { NoticeHandler() = std::move(handler); }

void FileNotice(std::string_view text) {
    if (NoticeHandler()) {
        NoticeHandler()(text);
    } else {
        WriteStandardError(std::string(text) + "\n");
    }
}

namespace {

// Where the first CR or LF lies in the bytes, or their size when none does.
// The line feed is looked for first: the carriage return of a CR LF line
// end is then found within the line, not in the rest of the chunk.
size_t LineEndIn(const char* bytes, size_t size) {
    const void* lf = std::memchr(bytes, '\n', size);
    const size_t lfAt = lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes) : size;
    const void* cr = std::memchr(bytes, '\r', lfAt);
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes) : lfAt;
}

// A descriptor for reading the file, or -1 with error set (a directory,
// a FIFO or a device counts as an error).
int OpenForReading(std::string_view dosPath, ErrorCode& error, Links links) {
    return OpenRegularFile(ResolvePath(dosPath), O_RDONLY | NoFollow(links), "opening", error);
}

}  // namespace

bool ReadWholeFile(std::string_view dosPath, std::string& contents, ErrorCode& error, Links links) {
    contents.clear();
    const std::string path = ResolvePath(dosPath);
    const int fd = OpenForReading(dosPath, error, links);
    if (fd < 0) return false;
    struct stat st {};
    // The size is looked at first, so a huge file is not read in vain; the
    // bound on the read is for a file that grows meanwhile.
    const bool tooLarge = ::fstat(fd, &st) == 0 && static_cast<uintmax_t>(st.st_size) > kLongestWholeFile;
    const int readError = tooLarge ? EFBIG : ReadAll(fd, contents, kLongestWholeFile);
    ::close(fd);
    if (readError == EFBIG) {
        contents = std::string();
        error = NoteFileRefusal("reading", path,
                                "it holds more than the " + std::to_string(kLongestWholeFile >> 20) +
                                    " MiB the door reads of a file",
                                ErrorCode::OutOfMemory);
        return false;
    }
    if (readError != 0) {
        contents.clear();
        error = NoteFileFailure("reading", path, readError);
        return false;
    }
    return true;
}

std::unique_ptr<FileLineStream> FileLineStream::Open(std::string_view dosPath, ErrorCode& error,
                                                     size_t chunkBytes) {
    const int fd = OpenForReading(dosPath, error, Links::Follow);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FileLineStream>(new FileLineStream(fd, std::max<size_t>(chunkBytes, 1)));
}

FileLineStream::FileLineStream(int fd, size_t chunkBytes)
    : fd_(fd), buffer_(new char[chunkBytes]), chunkBytes_(chunkBytes) {}

FileLineStream::~FileLineStream() { ::close(fd_); }

bool FileLineStream::Fill() {
    pos_ = length_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), chunkBytes_);
        if (n >= 0) {
            length_ = static_cast<size_t>(n);
            return n > 0;
        }
        if (errno != EINTR) {
            error_ = NoteFileFailure("reading", "", errno);
            return false;
        }
    }
}

bool FileLineStream::ReadPiece(std::string_view& piece, bool& endsLine) {
    for (;;) {
        if (pos_ == length_ && !Fill()) {
            if (error_ != ErrorCode::None || !midLine_) return false;
            // The last line has no line ending.
            midLine_ = false;
            piece = {};
            endsLine = true;
            return true;
        }
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* start = buffer_.get() + pos_;
        const size_t available = length_ - pos_;
        const size_t end = LineEndIn(start, available);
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
    skipLineFeed_ = midLine_ = false;
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    error_ = DosErrorFromErrno(errno);
    return false;
}

namespace {

constexpr std::string_view kTempPrefix = ".kestrel-";
constexpr size_t kTempRandomChars = 6;  // what mkstemp puts in place of XXXXXX
// A temporary file younger than this is never taken for a stale one, though
// its lock is free: its maker may be between creating and locking it.
constexpr time_t kStaleTempAgeSecs = 60;

bool IsTempName(std::string_view name) {
    if (!name.starts_with(kTempPrefix) || name.size() != kTempPrefix.size() + kTempRandomChars) return false;
    return std::all_of(name.begin() + static_cast<long>(kTempPrefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporary file unless a live writer holds its lock (every
// writer locks its temporary from creation to rename), or it is too new to
// tell.
void RemoveIfStale(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    if (named.st_mtime > ::time(nullptr) - kStaleTempAgeSecs) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
    if (same && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the same file under the name: its writer may have renamed it
        // into place just before the lock was free.
        struct stat again {};
        if (::lstat(path.c_str(), &again) == 0 && again.st_ino == opened.st_ino && again.st_dev == opened.st_dev) {
            ::unlink(path.c_str());
        }
    }
    ::close(fd);
}

// The directories swept this run: once each is enough.
std::vector<std::string>& SweptDirectories() {
    static std::vector<std::string> swept;
    return swept;
}

}  // namespace

void ForgetSweptDirectories() { SweptDirectories().clear(); }

void RemoveStaleTemporaryFiles(const std::string& directory) {
    const std::string where = directory.empty() ? "." : directory;
    DIR* d = opendir(where.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(d)) {
        if (IsTempName(entry->d_name)) stale.push_back(where + "/" + entry->d_name);
    }
    closedir(d);
    for (const std::string& path : stale) RemoveIfStale(path);
}

PreparedReplacement::~PreparedReplacement() { Abandon(); }

PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
    other.temp_.clear();
    other.fd_ = -1;
}

void PreparedReplacement::Abandon() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ErrorCode PreparedReplacement::Prepare(std::string_view dosPath, std::string_view contents, Links links) {
    Abandon();
    path_ = ResolvePath(dosPath);
    struct stat old {};
    const bool hadOld = ::lstat(path_.c_str(), &old) == 0;
    if (hadOld && S_ISLNK(old.st_mode)) {
        if (links == Links::Refuse) return NoteFileFailure("replacing", path_, ELOOP);
        if (::stat(path_.c_str(), &old) != 0) old = {};
    }
    const size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    const std::string dirKey = dir.empty() ? "." : dir;
    if (std::find(SweptDirectories().begin(), SweptDirectories().end(), dirKey) == SweptDirectories().end()) {
        SweptDirectories().push_back(dirKey);
        RemoveStaleTemporaryFiles(dirKey);
    }
    std::string temp = dir + std::string(kTempPrefix) + std::string(kTempRandomChars, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return NoteFileFailure("creating a temporary file beside", path_, errno);
    temp_ = temp;
    // A lock held on a descriptor of its own until the rename: a door that
    // is killed leaves it free, so the next run knows the file for a stale
    // one. The writing descriptor is closed before the rename, so the file
    // is written once under its own name.
    fd_ = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
    if (hadOld && S_ISREG(old.st_mode)) {
        KeepOwnership(fd, old, path_);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // Only the door's own files: a drop file keeps the mode the BBS gave it.
    if (links == Links::Refuse) OpenToSharingGroup(fd, path_);
    // EFBIG (a file size limit) fails here like a full disk.
    ErrorCode error = ErrorCode::None;
    if (!WriteAll(fd, contents) || ::fsync(fd) != 0) error = NoteFileFailure("writing", path_, errno);
    if (::close(fd) != 0 && error == ErrorCode::None) error = NoteFileFailure("writing", path_, errno);
    if (error != ErrorCode::None) Abandon();
    return error;
}

ErrorCode PreparedReplacement::Commit() {
    if (temp_.empty()) return NoteFileFailure("replacing", path_, EINVAL);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const ErrorCode error = NoteFileFailure("replacing", path_, errno);
        Abandon();
        return error;
    }
    temp_.clear();
    Abandon();  // now only the lock
    return ErrorCode::None;
}

ErrorCode WriteFileAtomic(std::string_view dosPath, std::string_view contents, Links links) {
    PreparedReplacement replacement;
    const ErrorCode error = replacement.Prepare(dosPath, contents, links);
    if (error != ErrorCode::None) return error;
    return replacement.Commit();
}

ErrorCode CheckReplaceable(std::string_view dosPath) {
    const std::string path = ResolvePath(dosPath);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return NoteFileFailure("replacing", path, errno);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return NoteFileFailure("replacing", path, EISDIR);
    return ErrorCode::None;
}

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
    if (!WriteAll(fd, contents) || ::fsync(fd) != 0) error = NoteFileFailure("appending to", path, errno);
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

ErrorCode CheckWritableInPlace(std::string_view dosPath, long offset, size_t length) {
    const std::string path = ResolvePath(dosPath);
    ErrorCode openError = ErrorCode::None;
    const int fd = OpenRegularFile(path, O_WRONLY, "opening", openError);
    if (fd < 0) return openError;
    struct stat st {};
    const bool inside = ::fstat(fd, &st) == 0 && offset >= 0 &&
                        static_cast<long long>(offset) + static_cast<long long>(length) <= st.st_size;
    ::close(fd);
    if (inside) return ErrorCode::None;
    NoteFileFailure("writing a record of", path, EINVAL);
    return ErrorCode::BadRecordNumber;
}

ErrorCode ReadInPlace(std::string_view dosPath, long offset, size_t length, std::string& bytes) {
    bytes.clear();
    const std::string path = ResolvePath(dosPath);
    ErrorCode error = ErrorCode::None;
    const int fd = OpenRegularFile(path, O_RDONLY, "opening", error);
    if (fd < 0) return error;
    std::string read(length, '\0');
    size_t done = 0;
    while (done < length && offset >= 0) {
        const ssize_t n = ::pread(fd, read.data() + done, length - done, offset + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = NoteFileFailure("reading a record of", path, errno);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error != ErrorCode::None) return error;
    if (done < length || offset < 0) {
        NoteFileFailure("reading a record of", path, EINVAL);
        return ErrorCode::BadRecordNumber;
    }
    bytes = std::move(read);
    return ErrorCode::None;
}

ErrorCode WriteInPlace(std::string_view dosPath, long offset, std::string_view bytes) {
    const std::string path = ResolvePath(dosPath);
    ErrorCode openError = ErrorCode::None;
    const int fd = OpenRegularFile(path, O_WRONLY, "opening", openError);
    if (fd < 0) return openError;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || offset < 0 ||
        static_cast<long long>(offset) + static_cast<long long>(bytes.size()) > st.st_size) {
        ::close(fd);
        NoteFileFailure("writing a record of", path, EINVAL);
        return ErrorCode::BadRecordNumber;
    }
    ErrorCode error = ErrorCode::None;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<long>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = NoteFileFailure("writing a record of", path, errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == ErrorCode::None && ::fsync(fd) != 0) error = NoteFileFailure("writing a record of", path, errno);
    if (::close(fd) != 0 && error == ErrorCode::None) error = NoteFileFailure("writing a record of", path, errno);
    return error;
}

// ---- Locks ----

namespace {

LockWaiting& Waiting() {
    static LockWaiting waiting;
    return waiting;
}

int64_t LockClockMs() {
    if (Waiting().nowMs) return Waiting().nowMs();
    return TheClock().MonotonicMs();
}

void LockPause(int ms) {
    if (Waiting().pause) {
        Waiting().pause(ms);
    } else if (CurrentPlatform().waiter) {
        CurrentPlatform().waiter->Wait(ms, false, false);
    } else {
        ::usleep(static_cast<useconds_t>(ms) * 1000);
    }
}

bool LockWaitInterrupted() {
    if (Waiting().interrupted) return Waiting().interrupted();
    return HangupSignalled();
}

// Opens (creating when missing) the lock file. Reading is all a lock
// needs, so a lock file that another user made is still usable.
// -1 with the failure noted.
int OpenLockFile(const std::string& lockPath) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW;
    constexpr const char* kOperation = "opening the lock file";
    ErrorCode error = ErrorCode::None;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = OpenRegularFile(lockPath, kFlags, kOperation, error);
        if (fd >= 0 || LastFileFailure().systemError != ENOENT) return fd;
        const int made = OpenRegularFile(lockPath, kFlags | O_CREAT | O_EXCL, kOperation, error, kLockFileMode);
        if (made >= 0 || LastFileFailure().systemError != EEXIST) return made;
    }
    return -1;
}

}  // namespace

LockWaiting& LockWaitSettings() { return Waiting(); }

ScopedFileLock::ScopedFileLock(std::string_view dosPath, Mode mode, Wait wait)
    : lockPath_(ResolvePath(dosPath) + ".lck") {
    fd_ = OpenLockFile(lockPath_);
    if (fd_ < 0) {
        outcome_ = Outcome::Failed;
        return;
    }
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const int64_t start = LockClockMs();
    const int64_t deadline = start + Waiting().boundMs;
    // A wait longer than a moment is told, and its end too.
    struct Notice {
        bool shown = false;
        void Show() {
            if (shown || !Waiting().notice) return;
            shown = true;
            Waiting().notice(true);
        }
        ~Notice() {
            if (shown && Waiting().notice) Waiting().notice(false);
        }
    } notice;
    for (;;) {
        if (::flock(fd_, operation) == 0) {
            outcome_ = Outcome::Held;
            return;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            Release(Outcome::Failed, "locking", err);
            return;
        }
        if (wait == Wait::Interruptible && LockWaitInterrupted()) {
            Release(Outcome::Interrupted, "waiting for the lock on", EINTR);
            return;
        }
        const int64_t now = LockClockMs();
        if (now - start >= kLockNoticeAfterMs) notice.Show();
        const int64_t left = deadline - now;
        if (left <= 0) {
            Release(Outcome::TimedOut, "waiting for the lock on", EWOULDBLOCK);
            return;
        }
        LockPause(static_cast<int>(std::min<int64_t>(left, kLockRetryMs)));
    }
}

void ScopedFileLock::Release(Outcome outcome, const char* operation, int err) {
    NoteFileFailure(operation, lockPath_, err);
    ::close(fd_);
    fd_ = -1;
    outcome_ = outcome;
}

ScopedFileLock::~ScopedFileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestrel
