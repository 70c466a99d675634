// SPDX-License-Identifier: GPL-2.0-or-later
// Reading text files: whole, line by line from memory, or in bounded pieces
// straight from the file. A line ends at CR LF, LF alone or CR alone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/file_errors.h"
#include "platform/files/regular_files.h"

namespace kestrel {

// The most a file read whole (configuration, drop files, score file, play
// log) may hold: a FIFO or device is refused outright, and a file past this
// is a mistake, not something to fill the node's memory with.
constexpr size_t kLongestWholeFile = 64u << 20;

// Reads a text file line by line. A line ends at CR LF, LF alone or CR alone.
class LineReader {
public:
    // Opens and reads the file; on failure returns null and sets result to
    // the door's error code and the failure.
    static std::shared_ptr<LineReader> Open(std::string_view dosPath, FileResult& result, Links links = Links::Follow);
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

    // Opens the file; on failure returns null and sets result.
    static std::unique_ptr<FileLineStream> Open(std::string_view dosPath, FileResult& result,
                                                size_t chunkBytes = kDefaultChunkBytes);
    ~FileLineStream();
    FileLineStream(const FileLineStream&) = delete;
    FileLineStream& operator=(const FileLineStream&) = delete;

    // The next piece; false at the end of the file or when reading failed
    // (then Error() says why, naming the file). The piece stays valid until
    // the next call.
    bool ReadPiece(std::string_view& piece, bool& endsLine);
    // Back to the start of the file; false when it cannot go back (then
    // Error() says why, naming the file).
    bool Rewind();
    const FileResult& Error() const { return error_; }

private:
    FileLineStream(int fd, std::string path, size_t chunkBytes);
    bool Fill();

    int fd_;
    std::string path_;  // the file's full path, for the failures
    std::unique_ptr<char[]> buffer_;
    size_t chunkBytes_;
    size_t pos_ = 0;
    size_t length_ = 0;
    bool skipLineFeed_ = false;  // the last line ended with CR: a LF next belongs to it
    bool midLine_ = false;       // a piece of an unfinished line was handed out
    FileResult error_;
};

// A file read front to back through one buffer: each Advance keeps the
// bytes from a given offset on (moved to the front, the buffer grown only
// when they fill it) and adds the bytes that follow, so that a scan can
// hold a few lines across reads and a file of any size costs the same
// memory.
class FileWindow {
public:
    static constexpr size_t kDefaultBytes = 256 * 1024;

    // Opens the file; on failure returns null and sets result.
    static std::unique_ptr<FileWindow> Open(std::string_view dosPath, FileResult& result, Links links = Links::Follow);
    ~FileWindow();
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    // Keeps the bytes from file offset keepFrom (at least Start()) and adds
    // what follows; false when reading failed (then Error() says why).
    bool Advance(size_t keepFrom);
    std::string_view Bytes() const { return {buffer_.data(), length_}; }
    // The file offset of Bytes()'s first byte.
    size_t Start() const { return start_; }
    // True once Bytes() reaches the end of the file.
    bool AtEnd() const { return atEnd_; }
    const FileResult& Error() const { return error_; }

private:
    FileWindow(int fd, std::string path) : fd_(fd), path_(std::move(path)), buffer_(kDefaultBytes, '\0') {}
    int fd_;
    std::string path_;
    std::string buffer_;
    size_t start_ = 0;
    size_t length_ = 0;
    bool atEnd_ = false;
    FileResult error_;
};

// Reads a whole file; false (and result set) when it cannot be read.
bool ReadWholeFile(std::string_view dosPath, std::string& contents, FileResult& result, Links links = Links::Follow);

}  // namespace kestrel
