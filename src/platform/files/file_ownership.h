// SPDX-License-Identifier: GPL-2.0-or-later
// The mode, owner and group of a file the door writes: a replacement keeps
// the old file's, and a file in a directory its group shares stays open to
// every node user of that group.
#pragma once

#include <string>
#include <sys/stat.h>

#include "platform/files/file_errors.h"

namespace kestrel {

// Gives the new file the old one's mode, owner and group. The owner and
// group are set where the door may; where it may not, the sysop is told
// (FileNotice), unless the file stays with the group that shares the
// directory: there whichever node user wrote it last owns it.
void KeepOwnership(int fd, const struct stat& old, const std::string& path);
// A file of the group that shares its directory gets group read and write.
void OpenToSharingGroup(int fd, const std::string& path);

// A file or directory this user made in a directory its group may write
// (a mailer's outbound, shared with the BBS's user through the mailer's
// group) gets the directory's group and group read and write, a directory
// also group search and the parent's set-group-ID bit, whatever the umask:
// the group's other users (the mailer) must open, change and remove it.
// Elsewhere, and for a file of another owner, nothing changes.
void ShareWithDirectoryGroup(int fd, const std::string& path);
// The same for a file or directory given by its path (a link is refused).
FileResult ShareWithDirectoryGroup(const std::string& path);
// Makes the directory where it is missing (its parent must exist) and
// shares it as above; a link or a file in its place is refused.
FileResult MakeSharedDirectory(const std::string& path);

}  // namespace kestrel
