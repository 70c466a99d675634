// SPDX-License-Identifier: GPL-2.0-or-later
// Adding to the end of a file (creating it when missing), and taking such an
// addition back by truncating.
#pragma once

#include <string_view>

#include "platform/files/file_errors.h"
#include "platform/files/regular_files.h"

namespace kestrel {

// Appends to the file, creating it when missing (a door's own file made in a
// group-shared directory as for WriteFileAtomic). A failed result carries
// the error code and the failure; a failed append leaves the file as it
// was. sizeBefore receives the size the file had, for a later TruncateFile
// that takes the append back.
FileResult AppendToFile(std::string_view dosPath, std::string_view contents, Links links = Links::Follow,
                        long* sizeBefore = nullptr);
// The same for lines: a last line the file holds without its line end (a
// write cut short, a hand edit) is ended first, so that the added lines
// stand on lines of their own and the old line stays as it was.
FileResult AppendLinesToFile(std::string_view dosPath, std::string_view lines, Links links = Links::Follow,
                             long* sizeBefore = nullptr);
FileResult TruncateFile(std::string_view dosPath, long size, Links links = Links::Follow);

}  // namespace kestrel
