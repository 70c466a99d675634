// SPDX-License-Identifier: GPL-2.0-or-later
// The mode, owner and group of a file the door writes: a replacement keeps
// the old file's, and a file in a directory its group shares stays open to
// every node user of that group.
#pragma once

#include <string>
#include <sys/stat.h>

namespace kestrel {

// Gives the new file the old one's mode, owner and group. The owner and
// group are set where the door may; where it may not, the sysop is told
// (FileNotice), unless the file stays with the group that shares the
// directory: there whichever node user wrote it last owns it.
void KeepOwnership(int fd, const struct stat& old, const std::string& path);
// A file of the group that shares its directory gets group read and write.
void OpenToSharingGroup(int fd, const std::string& path);

}  // namespace kestrel
