// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files/line_readers.h"

namespace kestrel {
namespace {

struct StreamCase {
    const char* name;
    std::string text;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class FileLineStreamTest : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("kestrel-stream-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 GetParam().name);
        std::ofstream(path_, std::ios::binary) << GetParam().text;
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // The lines as the pieces put them together; every piece within the chunk size.
    std::vector<std::string> StreamedLines(FileLineStream& stream, size_t chunkBytes) {
        std::vector<std::string> lines;
        std::string line;
        std::string_view piece;
        bool endsLine = false;
        while (stream.ReadPiece(piece, endsLine)) {
            EXPECT_LE(piece.size(), chunkBytes);
            line += piece;
            if (endsLine) {
                lines.push_back(line);
                line.clear();
            }
        }
        EXPECT_FALSE(stream.Error().Failed());
        EXPECT_EQ(line, "") << "a piece left without the end of its line";
        return lines;
    }

    std::filesystem::path path_;
};

std::vector<std::string> WholeFileLines(const std::string& text) {
    std::vector<std::string> lines;
    auto reader = LineReader::FromText(text);
    std::string line;
    while (reader->ReadLine(line)) lines.push_back(line);
    return lines;
}

// Whatever the chunk size, the pieces make up the lines that reading the
// whole file gives, and a second reading after Rewind gives them again.
TEST_P(FileLineStreamTest, SameAsWhole) {
    const std::vector<std::string> expected = WholeFileLines(GetParam().text);
    for (size_t chunkBytes : {1u, 2u, 3u, 5u, 64u, 16384u}) {
        SCOPED_TRACE("chunk of " + std::to_string(chunkBytes));
        FileResult error;
        auto stream = FileLineStream::Open(path_.string(), error, chunkBytes);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(StreamedLines(*stream, chunkBytes), expected);
        ASSERT_TRUE(stream->Rewind());
        EXPECT_EQ(StreamedLines(*stream, chunkBytes), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FileLineStreamTest,
                         ::testing::Values(StreamCase{"Empty", ""}, StreamCase{"OnlyALineEnd", "\r\n"},
                                           StreamCase{"CrLfLines", "one\r\ntwo\r\nthree\r\n"},
                                           StreamCase{"LastLineWithoutEnd", "one\r\ntwo"},
                                           StreamCase{"LfAloneAndCrAlone", "a\nb\rc\r\n\r\n\n\r"},
                                           StreamCase{"CrThenLfLater", "a\r\rb\n\nc"},
                                           StreamCase{"EndsWithCr", "abc\r"},
                                           StreamCase{"NulAndHighBytes", std::string("a\0b\xff\xb0\r\n\0", 9)},
                                           StreamCase{"LongLine", std::string(70000, 'L') + "\r\nshort\r\n"}),
                         [](const ::testing::TestParamInfo<StreamCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(FileLineStreamOpenTest, AMissingFileOrADirectoryIsAnError) {
    FileResult error;
    EXPECT_EQ(FileLineStream::Open("/nonexistent/KESTRL.ANS", error), nullptr);
    EXPECT_TRUE(error.Failed());
    EXPECT_EQ(FileLineStream::Open(std::filesystem::temp_directory_path().string(), error), nullptr);
    EXPECT_EQ(error.code, ErrorCode::PathFileAccessError);
}

// A failure after the file was opened names the file, as the open does.
TEST(FileLineStreamFailureTest, AReadFailureNamesTheFile) {
    FileResult error;
    // A regular file by its type, whose first bytes no read can give.
    const auto stream = FileLineStream::Open("/proc/self/mem", error);
    ASSERT_NE(stream, nullptr);
    std::string_view piece;
    bool endsLine = false;
    EXPECT_FALSE(stream->ReadPiece(piece, endsLine));
    EXPECT_EQ(stream->Error().failure.operation, "reading");
    EXPECT_EQ(stream->Error().failure.path, "/proc/self/mem");
    EXPECT_EQ(stream->Error().failure.systemError, EIO);
}

// The descriptor a stream holds on path, found among the process's own.
int DescriptorOn(const std::filesystem::path& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == path) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

TEST(FileLineStreamFailureTest, ARewindFailureNamesTheFile) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kestrel-stream-rewind.txt";
    std::ofstream(path, std::ios::binary) << "one\r\n";
    FileResult error;
    const auto stream = FileLineStream::Open(path.string(), error);
    ASSERT_NE(stream, nullptr);
    // A file that cannot seek: the stream's descriptor made a pipe's.
    const int fd = DescriptorOn(path);
    int pipeEnds[2];
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(dup2(pipeEnds[0], fd), fd);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_FALSE(stream->Rewind());
    EXPECT_EQ(stream->Error().failure.operation, "rewinding");
    EXPECT_EQ(stream->Error().failure.path, path.string());
    EXPECT_EQ(stream->Error().failure.systemError, ESPIPE);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kestrel
