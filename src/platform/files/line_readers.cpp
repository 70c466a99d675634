// SPDX-License-Identifier: GPL-2.0-or-later
// Reading text files whole, line by line, or in bounded pieces.
#include "platform/files/line_readers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_errors.h"
#include "platform/files/paths.h"
#include "platform/files/regular_files.h"

namespace kestrel {

std::shared_ptr<LineReader> LineReader::Open(std::string_view dosPath, FileResult& result, Links links) {
    std::string text;
    if (!ReadWholeFile(dosPath, text, result, links)) return nullptr;
    return std::shared_ptr<LineReader>(new LineReader(std::move(text)));
}

std::shared_ptr<LineReader> LineReader::FromText(std::string text) {
    return std::shared_ptr<LineReader>(new LineReader(std::move(text)));
}

bool LineReader::ReadLine(std::string& line) {
    line.clear();
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) {
        line = text_.substr(pos_);
        pos_ = text_.size();
        return true;
    }
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
}

namespace {

// Where the first CR or LF lies in the bytes, or their size when none does.
// The line feed is looked for first: the carriage return of a CR LF line
// end is then found within the line, not in the rest of the chunk.
size_t LineEndIn(const char* bytes, size_t size) {
    const void* lf = std::memchr(bytes, '\n', size);
    const size_t lfAt = lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes) : size;
    const void* cr = std::memchr(bytes, '\r', lfAt);
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - bytes) : lfAt;
}

// A descriptor for reading the file, or -1 with the failure in result (a directory,
// a FIFO or a device counts as an error).
int OpenForReading(std::string_view dosPath, FileResult& result, Links links) {
    return OpenRegularFile(ResolvePath(dosPath), O_RDONLY | NoFollow(links), "opening", result);
}

}  // namespace

bool ReadWholeFile(std::string_view dosPath, std::string& contents, FileResult& result, Links links) {
    contents.clear();
    const std::string path = ResolvePath(dosPath);
    const int fd = OpenForReading(dosPath, result, links);
    if (fd < 0) return false;
    struct stat st {};
    // The size is looked at first, so a huge file is not read in vain; the
    // bound on the read is for a file that grows meanwhile.
    const bool tooLarge = ::fstat(fd, &st) == 0 && static_cast<uintmax_t>(st.st_size) > kLongestWholeFile;
    if (!tooLarge && st.st_size > 0) contents.reserve(static_cast<size_t>(st.st_size));
    const int readError = tooLarge ? EFBIG : ReadAllBytes(fd, contents, kLongestWholeFile);
    ::close(fd);
    if (readError == EFBIG) {
        contents = std::string();
        result = FileRefused("reading", path,
                             "it holds more than the " + std::to_string(kLongestWholeFile >> 20) +
                                 " MiB the door reads of a file",
                             ErrorCode::OutOfMemory);
        return false;
    }
    if (readError != 0) {
        contents.clear();
        result = FileFailed("reading", path, readError);
        return false;
    }
    return true;
}

std::unique_ptr<FileWindow> FileWindow::Open(std::string_view dosPath, FileResult& result, Links links) {
    const int fd = OpenForReading(dosPath, result, links);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FileWindow>(new FileWindow(fd, ResolvePath(dosPath)));
}

FileWindow::~FileWindow() { ::close(fd_); }

bool FileWindow::Advance(size_t keepFrom) {
    const size_t kept = keepFrom > start_ ? std::min(keepFrom - start_, length_) : 0;
    std::memmove(buffer_.data(), buffer_.data() + kept, length_ - kept);
    start_ += kept;
    length_ -= kept;
    if (length_ == buffer_.size()) buffer_.resize(2 * buffer_.size());
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + length_, buffer_.size() - length_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = FileFailed("reading", path_, errno);
            return false;
        }
        atEnd_ = n == 0;
        length_ += static_cast<size_t>(n);
        return true;
    }
}

std::unique_ptr<FileLineStream> FileLineStream::Open(std::string_view dosPath, FileResult& result, size_t chunkBytes) {
    const int fd = OpenForReading(dosPath, result, Links::Follow);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FileLineStream>(
        new FileLineStream(fd, ResolvePath(dosPath), std::max<size_t>(chunkBytes, 1)));
}

FileLineStream::FileLineStream(int fd, std::string path, size_t chunkBytes)
    : fd_(fd), path_(std::move(path)), buffer_(new char[chunkBytes]), chunkBytes_(chunkBytes) {}

FileLineStream::~FileLineStream() { ::close(fd_); }

bool FileLineStream::Fill() {
    pos_ = length_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get(), chunkBytes_);
        if (n >= 0) {
            length_ = static_cast<size_t>(n);
            return n > 0;
        }
        if (errno != EINTR) {
            error_ = FileFailed("reading", path_, errno);
            return false;
        }
    }
}

bool FileLineStream::ReadPiece(std::string_view& piece, bool& endsLine) {
    for (;;) {
        if (pos_ == length_ && !Fill()) {
            if (error_.Failed() || !midLine_) return false;
            // The last line has no line ending.
            midLine_ = false;
            piece = {};
            endsLine = true;
            return true;
        }
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* start = buffer_.get() + pos_;
        const size_t available = length_ - pos_;
        const size_t end = LineEndIn(start, available);
        piece = std::string_view(start, end);
        endsLine = end < available;
        midLine_ = !endsLine;
        if (endsLine) skipLineFeed_ = start[end] == '\r';
        pos_ += endsLine ? end + 1 : end;
        return true;
    }
}

bool FileLineStream::Rewind() {
    pos_ = length_ = 0;
    skipLineFeed_ = midLine_ = false;
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    error_ = FileFailed("rewinding", path_, errno);
    return false;
}

}  // namespace kestrel
