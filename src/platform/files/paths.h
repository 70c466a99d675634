// SPDX-License-Identifier: GPL-2.0-or-later
// Where a DOS-style name lies on a Linux file system: a backslash separates
// directories, names are matched without regard to case, and a spelling
// pinned once opens the same file for the rest of the run.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// The path to open for a DOS-style name: the name as written when it exists,
// else each element matched case-insensitively. Elements that match nothing
// are kept as written (so a new file is created under the name given).
// When several entries match an element without regard to case, the one
// changed last is taken.
std::string ResolvePath(std::string_view dosPath);
bool FileExists(std::string_view dosPath);
// The working directory's path, or "." when it cannot be told.
std::string CurrentDirectory();

// Fixes the file that a path spelled this way (and every other spelling of
// it that differs only in case) opens for the rest of the run: the name as
// spelled when it exists, else the newest of the names that match. So the
// drop file is read and written back as the BBS named it, though the door
// upper-cases the name. A path that matches no file is fixed as spelled, so
// that every message about it shows it as the BBS named it.
void PinSpelling(std::string_view spelledPath);
// Forgets every fixed path (a new session in tests).
void ForgetPinnedSpellings();

// The path made absolute against the working directory (as given when that
// cannot be told), for messages about the file.
std::string FullPath(std::string_view path);

}  // namespace kestrel
