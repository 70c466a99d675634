// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-file replacement through a temporary file and a rename, and the
// sweeping of temporary files a killed door left.
#include "platform/files/replacements.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/file_errors.h"
#include "platform/files/file_ownership.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"

namespace kestrel {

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

FileResult PreparedReplacement::Prepare(std::string_view dosPath, std::string_view contents, Links links) {
    Abandon();
    path_ = ResolvePath(dosPath);
    struct stat old {};
    const bool hadOld = ::lstat(path_.c_str(), &old) == 0;
    if (hadOld && S_ISLNK(old.st_mode)) {
        if (links == Links::Refuse) return FileFailed("replacing", path_, ELOOP);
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
    if (fd < 0) return FileFailed("creating a temporary file beside", path_, errno);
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
    FileResult error;
    if (!WriteAllBytes(fd, contents) || ::fsync(fd) != 0) error = FileFailed("writing", path_, errno);
    if (::close(fd) != 0 && !error.Failed()) error = FileFailed("writing", path_, errno);
    if (error.Failed()) Abandon();
    return error;
}

FileResult PreparedReplacement::Commit() {
    if (temp_.empty()) return FileFailed("replacing", path_, EINVAL);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const FileResult error = FileFailed("replacing", path_, errno);
        Abandon();
        return error;
    }
    temp_.clear();
    Abandon();  // now only the lock
    return {};
}

FileResult WriteFileAtomic(std::string_view dosPath, std::string_view contents, Links links) {
    PreparedReplacement replacement;
    const FileResult error = replacement.Prepare(dosPath, contents, links);
    if (error.Failed()) return error;
    return replacement.Commit();
}

FileResult CheckReplaceable(std::string_view dosPath) {
    const std::string path = ResolvePath(dosPath);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return FileFailed("replacing", path, errno);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FileFailed("replacing", path, EISDIR);
    return {};
}

}  // namespace kestrel
