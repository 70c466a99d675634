// SPDX-License-Identifier: GPL-2.0-or-later
// Keeping a replaced file's mode, owner and group, and opening files to the
// group that shares their directory.
#include "platform/files/file_ownership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_errors.h"
#include "platform/files/file_notices.h"
#include "platform/files/paths.h"

namespace kestrel {

namespace {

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

}  // namespace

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

// The group's other users open, change and remove what this user makes in
// a directory they share through the group; the umask is this user's
// business, not theirs. A directory also passes the set-group-ID bit on,
// so that what is made below it keeps the group too.
void ShareWithDirectoryGroup(int fd, const std::string& path) {
    struct stat dir {};
    struct stat made {};
    if (::stat(DirectoryOf(path).c_str(), &dir) != 0 || (dir.st_mode & S_IWGRP) == 0) return;
    if (::fstat(fd, &made) != 0 || made.st_uid != ::geteuid()) return;
    // Only a member of the group may give it; where that fails, the file
    // stays as it was made.
    if (made.st_gid != dir.st_gid && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) return;
    mode_t wanted = (made.st_mode & 07777) | S_IRGRP | S_IWGRP;
    if (S_ISDIR(made.st_mode)) wanted |= S_IXGRP | (dir.st_mode & S_ISGID);
    // A change of group may have cleared the set-group-ID bit: set the mode
    // whenever the group was changed.
    if (wanted != (made.st_mode & 07777) || made.st_gid != dir.st_gid) ::fchmod(fd, wanted);
}

FileResult ShareWithDirectoryGroup(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return FileFailed("sharing", path, errno);
    ShareWithDirectoryGroup(fd, path);
    ::close(fd);
    return {};
}

FileResult MakeSharedDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return FileFailed("making the directory", path, errno);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FileFailed("making the directory", path, errno == ELOOP ? ENOTDIR : errno);
    ShareWithDirectoryGroup(fd, path);
    ::close(fd);
    return {};
}

}  // namespace kestrel
