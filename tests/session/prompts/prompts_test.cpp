// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/prompts/prompts.h"

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "screen/output/display.h"
#include "core/session_state.h"
#include "core/text.h"
#include "platform/files/line_readers.h"
#include "support/case_names.h"
#include "support/input_helpers.h"

namespace kestrel::testing {
namespace {

class PromptTest : public WaitingDoorTest {
protected:
    void PlaceCursor(int row, int column) {
        Session().CursorRow = static_cast<int16_t>(row);
        Session().CursorColumn = static_cast<int16_t>(column);
    }
};

// Blinking bright white on black: bold first, then blink.
const std::string kBlinkingWhite = "\x1b[1;37;40m\x1b[5;37;40m";

// Row 23 cleared in black, the cursor put back at its start.
std::string ClearRow23() {
    return Pos(23, 1) + "\x1b[0;30;40m" + kResetSeq + "\x1b[1;37;40m\x1b[0K" + Pos(23, 1) + "\x1b[0;30;40m" + kResetSeq;
}

TEST_F(PromptTest, ExitPromptIsCentredOnRow23WithBlinkingKeysAndRemoved) {
    UseRemoteAnsiCaller();
    PlaceCursor(12, 5);
    fake.line.Send("x", 100);
    const std::string key = PressEnterOrExitPrompt();
    const std::string prompt = Pos(23, 19) + "\x1b[1;31;40m Press (" + kResetSeq + kBlinkingWhite + "ENTER" +
                               kResetSeq + "\x1b[1;31;40m) to Continue or (" + kResetSeq + kBlinkingWhite + "E" +
                               kResetSeq + "\x1b[1;31;40m) to Exit " + kResetSeq;
    const std::string waitPrompt = Pos(23, 61) + "\x1b[1;36;40m" + kResetSeq;
    EXPECT_EQ(fake.line.Take(), ClearRow23() + prompt + waitPrompt + ClearRow23());
    EXPECT_EQ(key, "x");
    EXPECT_EQ(Session().CursorRow, 12);
    EXPECT_EQ(Session().CursorColumn, 5);
    EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
}

struct KeyCase {
    bool fromCaller;
    std::string key;
    std::string result;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << (c.fromCaller ? "caller " : "sysop ") << Spelled(c.key); }

class PromptKeyTest : public PromptTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PromptKeyTest, AnyKeyEnds) {
    const KeyCase& c = GetParam();
    UseRemoteAnsiCaller();
    PlaceCursor(12, 5);
    if (c.fromCaller) {
        fake.line.Send(c.key, 100);
    } else {
        fake.keyboard.Type(c.key, 100);
    }
    EXPECT_EQ(PressEnterPrompt(), c.result);
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find(Pos(23, 26) + "\x1b[1;31;40m Press (" + kResetSeq + kBlinkingWhite + "ENTER" + kResetSeq +
                        "\x1b[1;31;40m) to Continue " + kResetSeq),
              std::string::npos);
    EXPECT_EQ(sent.find("\r\n"), std::string::npos);
    EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
    EXPECT_EQ(Session().CursorRow, 12);
    EXPECT_EQ(Session().CursorColumn, 5);
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptKeyTest,
                         ::testing::Values(KeyCase{true, "\r", ""}, KeyCase{false, "\r", ""}, KeyCase{true, "e", "e"},
                                           KeyCase{false, "E", "E"}, KeyCase{true, "\x1b[Az", "z"}),
                         CaseNames());  // a cursor key is no key here

struct PlainPromptCase {
    bool withExit;
    std::string text;
};

void PrintTo(const PlainPromptCase& c, std::ostream* out) { *out << (c.withExit ? "with exit" : "without exit"); }

class PlainPromptTest : public PromptTest, public ::testing::WithParamInterface<PlainPromptCase> {};

TEST_P(PlainPromptTest, OwnLineAndStays) {
    const PlainPromptCase& c = GetParam();
    UseRemoteAnsiCaller();
    Session().Caller.AnsiDetected = 0;
    PlaceCursor(12, 5);
    fake.line.Send("e", 100);
    const std::string key = c.withExit ? PressEnterOrExitPrompt() : PressEnterPrompt();
    EXPECT_EQ(fake.line.Take(), "\r\n" + c.text + "\r\n");
    EXPECT_EQ(ScreenRow(13, 1, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(key, "e");
    EXPECT_EQ(Session().CursorRow, 14);
    EXPECT_EQ(Session().SkipInputNewLine, 0);
}

INSTANTIATE_TEST_SUITE_P(Plain, PlainPromptTest,
                         ::testing::Values(PlainPromptCase{false, std::string(27, ' ') + " Press (ENTER) to Continue "},
                                           PlainPromptCase{true, std::string(20, ' ') +
                                                                     "Press (ENTER) to Continue or (E) to Exit"}),
                         CaseNames());

TEST_F(PromptTest, PromptFromTheLastRowScrollsFirst) {
    UseRemoteAnsiCaller();
    PlaceCursor(23, 40);
    DisplayText("last", {.Foreground = 7, .Background = 0, .Row = 23, .Column = 1});
    fake.line.Take();
    fake.line.Send("\r", 100);
    PressEnterPrompt();
    const std::string sent = fake.line.Take();
    EXPECT_EQ(sent.substr(0, 4), "\r\n\r\n");  // the scroll at row 23
    EXPECT_EQ(ScreenRow(22, 1, 4), "last");
    EXPECT_EQ(Session().CursorRow, 23);
    EXPECT_EQ(Session().CursorColumn, 1);
}

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
}

// Lines the caller received between the page prompts.
std::vector<int> LinesPerPage(const std::string& sent) {
    std::vector<int> pages(1, 0);
    size_t at = 0;
    for (;;) {
        const size_t line = sent.find(std::string(1, '\0') + "\r\n", at);
        const size_t prompt = sent.find("to Exit", at);
        if (line == std::string::npos && prompt == std::string::npos) break;
        if (prompt < line) {
            pages.push_back(0);
            at = prompt + 1;
        } else {
            ++pages.back();
            at = line + 1;
        }
    }
    return pages;
}

class TextFileTest : public PromptTest {};

TEST_F(TextFileTest, PlainFileIsPagedBy21Lines) {
    UseRemoteAnsiCaller();
    WriteFile("BULLETIN.TXT", NumberedLines(50));
    fake.line.Send("\r", 100);
    fake.line.Send("\r", 100);
    fake.line.Send("\r", 100);
    ShowTextFile("BULLETIN.TXT", 1, 0);
    const std::string sent = fake.line.Take();
    EXPECT_EQ(LinesPerPage(sent), (std::vector<int>{21, 21, 8}));
    const std::string start = Pos(1, 1) + "\x1b[1;37;40m" + kResetSeq;
    EXPECT_EQ(sent.substr(0, start.size()), start);
    EXPECT_NE(sent.find("Line 1" + std::string(1, '\0') + "\r\n"), std::string::npos);
    EXPECT_EQ(Count(sent, "\x1b[2J"), 2);                     // a fresh screen for each further page
    EXPECT_EQ(Count(sent, ") to Continue " + kResetSeq), 1);  // the final prompt
    EXPECT_GT(sent.rfind(") to Continue " + kResetSeq), sent.find("Line 50"));
    EXPECT_EQ(ScreenRow(8, 1, 7), "Line 50");
}

class TextFileStopTest : public TextFileTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TextFileStopTest, ExitStillPauses) {
    UseRemoteAnsiCaller();
    WriteFile("BULLETIN.TXT", NumberedLines(50));
    fake.line.Send(GetParam(), 100);
    fake.line.Send("\r", 100);
    ShowTextFile("BULLETIN.TXT", 1, 0);
    const std::string sent = fake.line.Take();
    EXPECT_EQ(LinesPerPage(sent), (std::vector<int>{21, 0}));
    EXPECT_EQ(sent.find("Line 22"), std::string::npos);
    EXPECT_EQ(Count(sent, "\x1b[2J"), 0);
    EXPECT_EQ(Count(sent, ") to Continue " + kResetSeq), 1);
}

INSTANTIATE_TEST_SUITE_P(Stop, TextFileStopTest, ::testing::Values("E", "e"),
                         [](const ::testing::TestParamInfo<std::string>& stop) {
                             return std::string(stop.param[0] == 'E' ? "CapitalE" : "SmallE");
                         });

TEST_F(TextFileTest, AnsiScreenIsSentInOnePieceWithoutItsLineBreaks) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 9;
    WriteFile("KESTRL.ANS", "\x1b[2J\x1b[1;33mAB\x1b[CCD\r\nEF\r\nGH");
    ShowTextFile("KESTRL.ANS", 0, 0);
    EXPECT_EQ(fake.line.Take(),
              Pos(1, 1) + "\x1b[1;37;40m" + kResetSeq + "\x1b[2J\x1b[1;33mAB\x1b[CCDEFGH" + std::string(1, '\0'));
    EXPECT_EQ(ScreenRow(1, 1, 9), "AB CDEFGH");
    EXPECT_EQ(AttrAt(1, 1), 0x0e);
    EXPECT_EQ(Session().CursorRow, 3);
}

// The line never waits for the local screen: the caller has the whole of
// a big screen before the local screen takes any of it, and the local
// screen ends up as it would have.
TEST_F(TextFileTest, CallerGetsAnsiScreenFirst) {
    UseRemoteAnsiCaller();
    std::string art = "\x1b[2J\x1b[1;1fFIRST\x1b[C\r\n";
    for (int i = 0; i < 500; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::string(60, '#') + "\r\n";
    art += "\x1b[1;1fLAST";
    WriteFile("ART.ANS", art);
    std::string localAtEnd = "not sent";
    fake.line.onSend = [&](std::string_view bytes) {
        if (bytes.find('\0') != std::string_view::npos) localAtEnd = ScreenRow(1, 1, 5);
    };
    ShowTextFile("ART.ANS", 0, 0);
    EXPECT_EQ(localAtEnd, "     ");
    EXPECT_EQ(ScreenRow(1, 1, 4), "LAST");
    EXPECT_EQ(Session().CursorRow, 23);
}

TEST_F(TextFileTest, InLocalModeAnAnsiScreenGoesToTheLocalScreenOnly) {
    UseRemoteAnsiCaller();
    Session().Caller.LocalMode = 1;
    WriteFile("KESTRL.ANS", "\x1b[2J\x1b[1;33mAB\x1b[CCD\r\nEF\r\nGH");
    ShowTextFile("KESTRL.ANS", 0, 0);
    EXPECT_EQ(fake.line.Take(), "");
    EXPECT_EQ(ScreenRow(1, 1, 9), "AB CDEFGH");
    EXPECT_EQ(AttrAt(1, 1), 0x0e);
    EXPECT_EQ(Session().CursorRow, 3);
}

struct DetectCase {
    std::string sequence;
    bool ansiScreen;
};

void PrintTo(const DetectCase& c, std::ostream* out) { *out << Spelled(c.sequence); }

class TextFileDetectTest : public TextFileTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(TextFileDetectTest, BareMovesAnsi) {
    const DetectCase& c = GetParam();
    UseRemoteAnsiCaller();
    // The telling sequence sits on the last of 22 lines, after a page.
    WriteFile("ART.ANS", "\x1b[2J\x1b[0;31m" + NumberedLines(21) + "end" + c.sequence + "\r\n");
    fake.line.Send("\r", 100);
    ShowTextFile("ART.ANS", 0, 0);
    const std::string sent = fake.line.Take();
    if (c.ansiScreen) {
        EXPECT_EQ(Count(sent, std::string(1, '\0')), 1);
        EXPECT_EQ(sent.back(), '\0');
        EXPECT_EQ(sent.find("to Exit"), std::string::npos);
    } else {
        EXPECT_EQ(LinesPerPage(sent), (std::vector<int>{21, 1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Detect, TextFileDetectTest,
                         ::testing::Values(DetectCase{"\x1b[A", true}, DetectCase{"\x1b[B", true},
                                           DetectCase{"\x1b[C", true}, DetectCase{"\x1b[D", true},
                                           DetectCase{"\x1b[S", true}, DetectCase{"\x1b[s", true},
                                           DetectCase{"\x1b[c", true}, DetectCase{"\x1b[5C", false},
                                           DetectCase{"\x1b[10;2H\x1b[1;37;44m", false},
                                           DetectCase{"\x1b[u\x1b[K", false}, DetectCase{"[C", false}),
                         CaseNames());

TEST_F(TextFileTest, MissingFileSaysSoAndGoesOn) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 5;
    const int64_t start = fake.clock.MonotonicMs();
    ShowTextFile("NOSUCH.TXT", 1, 1);
    EXPECT_EQ(fake.line.Take(), "\r\n" + Pos(6, 32) + "\x1b[1;31;40mFile not found!" + kResetSeq + "\a\r\n");
    EXPECT_EQ(ScreenRow(6, 32, 46), "File not found!");
    EXPECT_NEAR(static_cast<double>(fake.clock.MonotonicMs() - start), 2000.0, 50.0);
}

TEST_F(TextFileTest, AwkwardFileIsShownWhole) {
    UseRemoteAnsiCaller();
    const std::string nul(1, '\0');
    const std::string longLine(300, 'L');
    WriteFile("ODD.TXT", "a" + nul + "b\n" + longLine + "\r\n\r\nlast without end");
    ShowTextFile("  odd.txt ", 0, 1);
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find("a" + nul + "b" + nul + "\r\n" + longLine + nul + "\r\n" + nul + "\r\n" + "last without end" +
                        nul + "\r\n"),
              std::string::npos);
    EXPECT_EQ(Session().CursorRow, 5);
}

// What the caller got for a file when it was read whole: the detection
// over its upper-cased lines, then the lines joined (an ANSI screen) or
// each line with a NUL and a line end.
std::string WholeFileBytes(const std::string& text) {
    std::vector<std::string> lines;
    auto reader = LineReader::FromText(text);
    std::string line;
    bool ansi = false;
    while (reader->ReadLine(line)) {
        const std::string upper = ToUpper(line);
        for (const char* move : {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[S"}) {
            if (upper.find(move) != std::string::npos) ansi = true;
        }
        lines.push_back(line);
    }
    std::string bytes;
    for (const std::string& l : lines) bytes += ansi ? l : l + std::string(1, '\0') + "\r\n";
    return ansi ? bytes + std::string(1, '\0') : bytes;
}

struct StreamedFileCase {
    const char* name;
    std::string text;
};

void PrintTo(const StreamedFileCase& c, std::ostream* os) { *os << c.name; }

class StreamedFileTest : public TextFileTest, public ::testing::WithParamInterface<StreamedFileCase> {};

constexpr size_t kChunk = 16384;  // the size the file is read in

TEST_P(StreamedFileTest, WholeFile) {
    UseRemoteAnsiCaller();
    WriteFile("SCREEN.ANS", GetParam().text);
    ShowTextFile("SCREEN.ANS", 0, 0);
    EXPECT_EQ(fake.line.Take(), Pos(1, 1) + "\x1b[1;37;40m" + kResetSeq + WholeFileBytes(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StreamedFileTest,
    ::testing::Values(StreamedFileCase{"Empty", ""}, StreamedFileCase{"OnlyALineEnd", "\r\n"},
                      StreamedFileCase{"EndsWithCr", "abc\r"},
                      StreamedFileCase{"LfAloneAndCrAlone", "a\nb\rc\r\n\r\nd"},
                      StreamedFileCase{"CrLfAcrossTheChunkEdge", std::string(kChunk - 1, 'x') + "\r\nnext\r\n"},
                      StreamedFileCase{"CrAloneAtTheChunkEdge", std::string(kChunk - 1, 'x') + "\rnext\r\n"},
                      StreamedFileCase{"LongLineWithoutBreaks", std::string(3 * kChunk + 7, 'L')},
                      StreamedFileCase{"CursorMoveAcrossTheChunkEdge", "\x1b[2J\r\n" + std::string(kChunk - 8, 'a') +
                                                                           "\x1b[c" + std::string(50, 'b') + "\r\n"},
                      StreamedFileCase{"CursorMoveBrokenByALineEnd", std::string(kChunk - 2, 'a') + "\x1b[\r\nC\r\n"},
                      StreamedFileCase{"AnsiScreenOfManyChunks",
                                       [] {
                                           std::string art = "\x1b[2J\x1b[0m";
                                           for (int i = 0; i < 2000; ++i)
                                               art += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::string(60, '#') +
                                                      "\x1b[A\r\n";
                                           return art;
                                       }()},
                      StreamedFileCase{"NulAndHighBytes", std::string("a\0b\xff\xb0\r\n\0\x1b[B", 12)}),
    [](const ::testing::TestParamInfo<StreamedFileCase>& tested) { return std::string(tested.param.name); });

// The local screen gets the same text as when the file was written to it whole.
TEST_F(TextFileTest, LocalCopyIsTheWholeScreen) {
    UseRemoteAnsiCaller();
    // A colour sequence and a cursor move cut by the chunk edge.
    std::string art = "\x1b[2J\x1b[0m\x1b[1;1f" + std::string(kChunk - 16, 'a');
    ASSERT_EQ(art.size(), kChunk - 2);
    art += "\x1b[1;33mYellow\x1b[5;5fX\x1b[CZ\r\nlast line";
    WriteFile("ART.ANS", art);

    DisplayText("", {.Foreground = 15, .Background = 0, .Row = 1, .Column = 1});
    std::string joined;
    auto reader = LineReader::FromText(art);
    for (std::string line; reader->ReadLine(line);) joined += line;
    fake.console.Write(joined + "\r\n");
    const ScreenImage whole = fake.console.Image();

    ShowTextFile("ART.ANS", 0, 0);
    EXPECT_EQ(fake.console.Image(), whole);
    EXPECT_EQ(ScreenRow(5, 5, 7), "XaZ");  // the move skips a cell of the filler
}

TEST_F(TextFileTest, UnreadableFileIsAFatalError) {
    std::string path = "/proc/self/mem";  // exists, but reading it fails
    std::string code = " 57 ";
    if (geteuid() != 0) {
        WriteFile("LOCKED.TXT", "secret\r\n");
        ASSERT_EQ(chmod("LOCKED.TXT", 0), 0);
        path = "LOCKED.TXT";
        code = " 70 ";
    }
    const int status = RunUntilEnd([&] { ShowTextFile(path, 1, 0); });
    EXPECT_NE(status, -1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("ERROR # " + code), std::string::npos) << ReadFile("PORTCO.ERR");
}

// The report of a file that fails while it is read says which file and why.
TEST_F(TextFileTest, AReadFailureIsReportedWithTheFile) {
    EXPECT_EQ(RunUntilEnd([] { ShowTextFile("/proc/self/mem", 1, 0); }), 1);
    EXPECT_EQ(fake.systemLog.entries,
              std::vector<std::string>{"fatal error 57 (Device I/O Error) in line 0: reading /proc/self/mem failed: "
                                       "Input/output error"});
}

}  // namespace
}  // namespace kestrel::testing
