// SPDX-License-Identifier: GPL-2.0-or-later
// The one way the door opens a file: as a regular file only (never waiting
// on a FIFO or reading a device), with symbolic links followed or refused,
// and the whole reads and writes on the descriptor.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/files/file_errors.h"

namespace kestrel {

// Whether a symbolic link in the last element of a path is followed. The
// door's own files (score file, play log, notes, error log, lock files)
// refuse links: anyone who may write the door's directory could plant one.
enum class Links { Follow, Refuse };

// O_NOFOLLOW where links are refused, else nothing.
int NoFollow(Links links);

// Opens a file that the door reads or writes as a file; anything but a
// regular file is refused. -1 with the failure in result, under the
// operation's name.
int OpenRegularFile(const std::string& path, int flags, const char* operation, FileResult& result, mode_t mode = 0);

// Whether path names a regular file, without opening it: the failure
// otherwise says what is there instead (nothing, a directory, a FIFO, a
// device), under the operation's name.
FileResult FindRegularFile(const std::string& path, const char* operation);

// Writes all the bytes (EINTR retried); false with errno set otherwise.
bool WriteAllBytes(int fd, std::string_view bytes);
// Reads everything from an open descriptor, at most `most` bytes; 0, errno,
// or EFBIG when the file holds more.
int ReadAllBytes(int fd, std::string& contents, size_t most);

}  // namespace kestrel
