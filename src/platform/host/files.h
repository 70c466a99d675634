// SPDX-License-Identifier: GPL-2.0-or-later
// File access the DOS way on a Linux file system: names are matched without
// regard to case, a backslash separates directories, files that are
// replaced are written whole to a temporary file and renamed into place, and
// shared files are guarded by advisory locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/error_codes.h"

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

// The door's error code (FileNotFound, PermissionDenied, DiskFull,
// DeviceIoError, PathNotFound, ...) for errno.
ErrorCode DosErrorFromErrno(int err);

// The last file operation of this thread that failed: what was being done
// ("writing"), the file's full path, and the system's errno. The error codes
// above say little on Linux ("Permission denied" also for a read-only file
// system); this is what the sysop is told beside them.
struct FileFailure {
    std::string operation;
    std::string path;
    int systemError = 0;
    // Said in place of the system's text where the door itself refused the
    // file (one that is no regular file, one too large to read whole).
    std::string reason;
};
const FileFailure& LastFileFailure();
// Records a failure found outside this module; returns DosErrorFromErrno(err).
ErrorCode NoteFileFailure(std::string_view operation, std::string_view path, int err);

// The most a file read whole (configuration, drop files, score file, play
// log) may hold: a FIFO or device is refused outright, and a file past this
// is a mistake, not something to fill the node's memory with.
constexpr size_t kLongestWholeFile = 64u << 20;

// Whether a symbolic link in the last element of a path is followed. The
// door's own files (score file, play log, notes, error log, lock files)
// refuse links: anyone who may write the door's directory could plant one.
enum class Links { Follow, Refuse };

// Reads a text file line by line. A line ends at CR LF, LF alone or CR alone.
class LineReader {
public:
    // Opens and reads the file; on failure returns null and sets error to the
    // door's error code.
    static std::shared_ptr<LineReader> Open(std::string_view dosPath, ErrorCode& error, Links links = Links::Follow);
    static std::shared_ptr<LineReader> FromText(std::string text);

    // False at the end of the file (line left empty).
    bool ReadLine(std::string& line);
    bool AtEnd() const { return pos_ >= text_.size(); }
    void Close() { pos_ = text_.size(); }

private:
    explicit LineReader(std::string text) : text_(std::move(text)) {}
    std::string text_;
    size_t pos_ = 0;
};

// Reads a text file in bounded pieces, so that a file of any size costs the
// same memory. Lines end as for LineReader (CR LF, LF alone, CR alone); a
// line comes as one or more pieces of at most the chunk size, the last one
// marked as the end of the line, its line ending left out.
class FileLineStream {
public:
    static constexpr size_t kDefaultChunkBytes = 16384;

    // Opens the file; on failure returns null and sets error.
    static std::unique_ptr<FileLineStream> Open(std::string_view dosPath, ErrorCode& error,
                                                size_t chunkBytes = kDefaultChunkBytes);
    ~FileLineStream();
    FileLineStream(const FileLineStream&) = delete;
    FileLineStream& operator=(const FileLineStream&) = delete;

    // The next piece; false at the end of the file or when reading failed
    // (then Error() says why). The piece stays valid until the next call.
    bool ReadPiece(std::string_view& piece, bool& endsLine);
    // Back to the start of the file.
    bool Rewind();
    ErrorCode Error() const { return error_; }

private:
    FileLineStream(int fd, size_t chunkBytes);
    bool Fill();

    int fd_;
    std::unique_ptr<char[]> buffer_;
    size_t chunkBytes_;
    size_t pos_ = 0;
    size_t length_ = 0;
    bool skipLineFeed_ = false;  // the last line ended with CR: a LF next belongs to it
    bool midLine_ = false;       // a piece of an unfinished line was handed out
    ErrorCode error_ = ErrorCode::None;
};

// Reads a whole file; false (and error set) when it cannot be read.
bool ReadWholeFile(std::string_view dosPath, std::string& contents, ErrorCode& error, Links links = Links::Follow);

// Replaces the file with contents: written to a temporary file in the same
// directory, flushed, then renamed over the old one. The new file keeps the
// old one's mode, and its owner and group where the door may set them (a
// notice says when it may not). One of the door's own files (links refused)
// in a directory its group may write, and of that group, also gets group
// read and write, so that every node user of the group can go on using it.
// Returns None or an error code; on failure the old file is untouched.
ErrorCode WriteFileAtomic(std::string_view dosPath, std::string_view contents, Links links = Links::Follow);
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

    ErrorCode Prepare(std::string_view dosPath, std::string_view contents, Links links = Links::Follow);
    ErrorCode Commit();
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

// None when WriteFileAtomic can be expected to succeed for the path (its
// directory is writable and it is no directory), else an error code.
ErrorCode CheckReplaceable(std::string_view dosPath);

// Appends to the file, creating it when missing (a door's own file made in a
// group-shared directory as for WriteFileAtomic). Returns None or an error code;
// a failed append leaves the file as it was. sizeBefore receives the size
// the file had, for a later TruncateFile that takes the append back.
ErrorCode AppendToFile(std::string_view dosPath, std::string_view contents, Links links = Links::Follow,
                 long* sizeBefore = nullptr);
ErrorCode TruncateFile(std::string_view dosPath, long size, Links links = Links::Follow);

// Writes bytes at an offset inside an existing file without truncating or
// extending it. Returns None or an error code (BadRecordNumber when the range
// lies outside the file).
ErrorCode WriteInPlace(std::string_view dosPath, long offset, std::string_view bytes);

// Reads length bytes at an offset of the file (to put them back should a
// later step fail). Returns None or an error code (BadRecordNumber when the
// range lies outside the file).
ErrorCode ReadInPlace(std::string_view dosPath, long offset, size_t length, std::string& bytes);

// None when WriteInPlace can be expected to succeed: the file opens for
// writing and holds the whole range; else an error code.
ErrorCode CheckWritableInPlace(std::string_view dosPath, long offset, size_t length);

// A notice for the sysop about a file (not an error): goes to the handler
// the door sets, else to standard error.
void FileNotice(std::string_view text);
void SetFileNoticeHandler(std::function<void(std::string_view)> handler);

// Lock files are made readable and writable by their owner and readable by
// the group (before the umask): taking a lock needs only read permission,
// so the nodes share the lock files through a common group.
constexpr unsigned kLockFileMode = 0640;
constexpr int kLockRetryMs = 50;

// How long and how a lock is waited for. Empty functions mean the
// platform's clock and waiter, and a hang-up signal as the interruption.
struct LockWaiting {
    int64_t boundMs = 5000;
    std::function<int64_t()> nowMs;
    std::function<void(int)> pause;
    std::function<bool()> interrupted;
    // Told true once a wait has lasted kLockNoticeAfterMs, and false when
    // that wait ends, so that whoever waits on the door can be told why.
    std::function<void(bool waiting)> notice;
};
constexpr int kLockNoticeAfterMs = 500;
LockWaiting& LockWaitSettings();

// An advisory lock held for the object's lifetime. The lock lives on a
// companion file ("<path>.lck") so that it survives the guarded file being
// replaced by rename. The wait is bounded (LockWaitSettings().boundMs); an
// interruptible wait also ends early on a hang-up.
class ScopedFileLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Wait { Interruptible, Uninterrupted };
    enum class Outcome { Held, Failed, TimedOut, Interrupted };
    ScopedFileLock(std::string_view dosPath, Mode mode, Wait wait = Wait::Interruptible);
    ~ScopedFileLock();
    ScopedFileLock(const ScopedFileLock&) = delete;
    ScopedFileLock& operator=(const ScopedFileLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    Outcome Result() const { return outcome_; }
    const std::string& LockPath() const { return lockPath_; }

private:
    void Release(Outcome outcome, const char* operation, int err);
    std::string lockPath_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
};

}  // namespace kestrel
