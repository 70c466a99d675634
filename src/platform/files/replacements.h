// SPDX-License-Identifier: GPL-2.0-or-later
// Replacing a file whole: the new contents go to a temporary file beside the
// old one, are synced and renamed into place, so that the file is always
// either the old one or the new one; stale temporary files are swept.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_errors.h"
#include "platform/files/regular_files.h"

namespace kestrel {

// Replaces the file with contents: written to a temporary file in the same
// directory, flushed, then renamed over the old one. The new file keeps the
// old one's mode, and its owner and group where the door may set them (a
// notice says when it may not). One of the door's own files (links refused)
// in a directory its group may write, and of that group, also gets group
// read and write, so that every node user of the group can go on using it.
// A failed result carries the error code and the failure; on failure the
// old file is untouched.
FileResult WriteFileAtomic(std::string_view dosPath, std::string_view contents, Links links = Links::Follow);
// A replacement made ready before anything is changed: the new contents
// written to a temporary file (".kestrel-" and six letters) beside the old
// one and synced, so that a full disk is found while every file is still
// as it was. Commit renames it into place; one never committed is removed.
class PreparedReplacement {
public:
    PreparedReplacement() = default;
    ~PreparedReplacement();
    PreparedReplacement(PreparedReplacement&& other) noexcept;
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(PreparedReplacement&&) = delete;

    FileResult Prepare(std::string_view dosPath, std::string_view contents, Links links = Links::Follow);
    FileResult Commit();
    void Abandon();

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
};

// Removes the temporary files a killed door left in the directory: only the
// door's own names, only those no live writer holds locked, and none younger
// than a minute. The first replacement in a directory does this.
void RemoveStaleTemporaryFiles(const std::string& directory);
// Forgets which directories were swept (a new run in tests).
void ForgetSweptDirectories();

// Succeeds when WriteFileAtomic can be expected to succeed for the path (its
// directory is writable and it is no directory), else fails with the reason.
FileResult CheckReplaceable(std::string_view dosPath);

}  // namespace kestrel
