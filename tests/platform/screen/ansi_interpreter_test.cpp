// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/screen/ansi_interpreter.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "platform/screen/console.h"

namespace kestrel {
namespace {

std::string Row(const ScreenModel& screen, int row, int from, int to) {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(screen.At(row, c).ch);
    return text;
}

struct CursorCase {
    const char* name;
    std::string bytes;
    int row, col;
};

class AnsiInterpreterTest : public ::testing::Test {
protected:
    ScreenModel screen;
    AnsiInterpreter ansi{screen};
};

TEST_F(AnsiInterpreterTest, CursorSequences) {
    const CursorCase cases[] = {
        {"CUP", "\x1b[5;10H", 5, 10},
        {"HVP", "\x1b[7;3f", 7, 3},
        {"CUP without numbers homes", "\x1b[5;10H\x1b[H", 1, 1},
        {"CUP clamps", "\x1b[99;200H", 25, 80},
        {"CUU with count", "\x1b[10;10H\x1b[3A", 7, 10},
        {"CUU without count", "\x1b[10;10H\x1b[A", 9, 10},
        {"CUD", "\x1b[10;10H\x1b[2B", 12, 10},
        {"CUF", "\x1b[10;10H\x1b[5C", 10, 15},
        {"CUF without count", "\x1b[10;10H\x1b[C", 10, 11},
        {"CUB", "\x1b[10;10H\x1b[4D", 10, 6},
        {"CUB stops at column 1", "\x1b[10;3H\x1b[9D", 10, 1},
        {"save and restore", "\x1b[4;4H\x1b[s\x1b[9;9H\x1b[u", 4, 4},
        {"CR", "\x1b[4;40Habc\r", 4, 1},
        {"LF keeps the column", "\x1b[4;40H\n", 5, 40},
        {"BS", "\x1b[4;40H\b", 4, 39},
        {"ED 2 homes", "\x1b[4;40H\x1b[2J", 1, 1},
        {"unknown sequences are consumed", "\x1b[4;4H\x1b[?25l\x1b[6nX", 4, 5},
    };
    for (const auto& c : cases) {
        ScreenModel fresh;
        AnsiInterpreter interpreter(fresh);
        interpreter.Feed(c.bytes);
        EXPECT_EQ(fresh.Row(), c.row) << c.name;
        EXPECT_EQ(fresh.Column(), c.col) << c.name;
    }
}

TEST_F(AnsiInterpreterTest, SelectGraphicsMapsAnsiColoursToPcAttributes) {
    const std::pair<std::string, uint8_t> cases[] = {
        {"\x1b[0;36;40m", 0x03},
        {"\x1b[1;36;40m", 0x0b},
        {"\x1b[0;31;44m", 0x14},
        {"\x1b[5;33;40m", 0x86},
        {"\x1b[1;33;40m\x1b[5;33;40m", 0x8e},
        {"\x1b[0;37;40m\x1b[7m", 0x70},
        {"\x1b[1;37;41m\x1b[0m", 0x07},
    };
    for (const auto& [bytes, attr] : cases) {
        ScreenModel fresh;
        AnsiInterpreter interpreter(fresh);
        interpreter.Feed(bytes + "X");
        EXPECT_EQ(fresh.At(1, 1).attr, attr) << bytes.substr(1);
    }
}

TEST_F(AnsiInterpreterTest, EraseToEndOfLineUsesTheCurrentColour) {
    ansi.Feed("\x1b[3;1Habcdef\x1b[3;3H\x1b[0;37;44m\x1b[K");
    EXPECT_EQ(Row(screen, 3, 1, 6), "ab    ");
    EXPECT_EQ(screen.At(3, 80).attr, 0x17);
    ansi.Feed("\x1b[4;1Hxyz\x1b[4;2H\x1b[0K");
    EXPECT_EQ(Row(screen, 4, 1, 3), "x  ");
}

TEST_F(AnsiInterpreterTest, TextWrapsAtColumn80AndScrollsInsideTheTextArea) {
    screen.At(24, 1).ch = 'S';
    screen.At(1, 1).ch = 'T';
    ansi.Feed("\x1b[23;79Habc");
    EXPECT_EQ(Row(screen, 22, 79, 80), "ab");  // scrolled up by the wrap
    EXPECT_EQ(Row(screen, 23, 1, 1), "c");
    EXPECT_EQ(Row(screen, 24, 1, 1), "S");  // the status rows never scroll
}

TEST_F(AnsiInterpreterTest, WritingTheLastCellDoesNotScroll) {
    screen.SetTextArea(1, 25);
    screen.At(1, 1).ch = 'T';
    ansi.Feed("\x1b[25;80HZ");
    EXPECT_EQ(screen.At(25, 80).ch, 'Z');
    EXPECT_EQ(screen.At(1, 1).ch, 'T');
}

TEST_F(AnsiInterpreterTest, BellCallsBackAndShowsNothing) {
    int bells = 0;
    ansi.OnBell([&] { ++bells; });
    ansi.Feed(
        "a\x07"
        "b");
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(Row(screen, 1, 1, 2), "ab");
}

TEST_F(AnsiInterpreterTest, FormFeedClears) {
    ansi.Feed("hello\x0c");
    EXPECT_EQ(Row(screen, 1, 1, 5), "     ");
}

TEST_F(AnsiInterpreterTest, SequencesSplitAcrossFeedsStillWork) {
    ansi.Feed("\x1b[1");
    ansi.Feed("2;3");
    ansi.Feed("4HQ");
    EXPECT_EQ(screen.At(12, 34).ch, 'Q');
}

TEST_F(AnsiInterpreterTest, GarbageNeverBreaksTheModel) {
    std::string junk;
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    junk += "\x1b[999999999999;99999999999H\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;m";
    ansi.Feed(junk);
    EXPECT_GE(screen.Row(), 1);
    EXPECT_LE(screen.Row(), 25);
    EXPECT_LE(screen.Column(), 80);
}

TEST(LocalConsole, PlainWritesUseTheDrawingColourAndBlinkAbove15) {
    LocalConsole console;
    console.SetColor(14 + 16, 4);
    console.SetCursor(2, 2);
    console.Write("x");
    EXPECT_EQ(console.ReadCell(2, 2).attr, 0xce);
    EXPECT_EQ(console.Image()[80 + 1], static_cast<uint16_t>('x' | (0xce << 8)));
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

struct TextRunCase {
    const char* name;
    int row, col;
    bool wrapPending;  // the last character went into column 80
    size_t length;
};

void PrintTo(const TextRunCase& c, std::ostream* os) { *os << c.name; }

class TextRunTest : public ::testing::TestWithParam<TextRunCase> {};

// A run of text written in one piece leaves the screen exactly as the same
// characters written one by one: cells, colour, cursor, a pending wrap.
TEST_P(TextRunTest, SameAsOneByOne) {
    const TextRunCase& c = GetParam();
    ScreenModel whole;
    ScreenModel single;
    for (ScreenModel* screen : {&whole, &single}) {
        screen->SetAttribute(0x1e);
        screen->MoveTo(c.row, c.col);
        if (c.wrapPending) screen->PutChar('w');
    }
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>(32 + (i * 7) % 224);
    whole.PutText(text);
    for (char ch : text) single.PutChar(static_cast<uint8_t>(ch));
    EXPECT_EQ(whole.Image(), single.Image());
    EXPECT_EQ(whole.Row(), single.Row());
    EXPECT_EQ(whole.Column(), single.Column());
    // Both wrap (or not) at the next character alike.
    whole.PutChar('z');
    single.PutChar('z');
    EXPECT_EQ(whole.Image(), single.Image());
    EXPECT_EQ(whole.Row(), single.Row());
    EXPECT_EQ(whole.Column(), single.Column());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TextRunTest,
    ::testing::Values(TextRunCase{"Empty", 3, 5, false, 0}, TextRunCase{"InsideARow", 3, 5, false, 20},
                      TextRunCase{"EndsInColumn80", 3, 61, false, 20}, TextRunCase{"OneOverTheEdge", 3, 61, false, 21},
                      TextRunCase{"AfterAPendingWrap", 3, 80, true, 5},
                      TextRunCase{"ScrollsAtTheBottomOfTheArea", 23, 70, false, 300},
                      TextRunCase{"ManyScreens", 1, 1, false, 5000}, TextRunCase{"BelowTheArea", 25, 1, false, 170}),
    [](const ::testing::TestParamInfo<TextRunCase>& tested) { return std::string(tested.param.name); });

struct FeedSplitCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const FeedSplitCase& c, std::ostream* os) { *os << c.name; }

// Text with a control byte at every place inside and across eight-byte
// words, and high bytes (which are text, not controls).
std::string ControlsAtEveryOffset() {
    std::string bytes;
    for (int run = 0; run < 40; ++run) {
        bytes += std::string(static_cast<size_t>(run), static_cast<char>('a' + run % 26));
        bytes += run % 3 == 0 ? "\r" : run % 3 == 1 ? "\x1b[1;3" + std::to_string(run % 8) + "m" : "\x01";
        bytes += std::string(static_cast<size_t>(run % 9), static_cast<char>(0xdb));
        if (run % 5 == 0) bytes += "\n\x1f";
    }
    return bytes;
}

// Twenty parameters: those past the sixteenth are dropped.
std::string ManyParameters() {
    std::string bytes = "\x1b[";
    for (int i = 0; i < 20; ++i) bytes += (i % 2 ? "4" : "3") + std::to_string(i % 8) + ";";
    return bytes + "1mX\x1b[;;;;;;;;;;;;;;;;;;;;5;7mY\x1b[2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18HZ";
}

// Escapes of every kind packed together: private markers, intermediate
// bytes, controls and escapes inside a sequence, an escape without "[",
// sequences that end the piece, all from a fixed seed.
std::string RandomEscapes() {
    const char* parts[] = {"\x1b[", "\x1b", "[",  ";",    "1",      "37",     "44",  "0",           "m", "H",
                           "A",     "B",    "C",  "D",    "K",      "J",      "2",   "?",           "=", " ",
                           "q",     "\r",   "\n", "\x08", "\x1b[s", "\x1b[u", "xyz", "\xdb\xdb\xdb"};
    std::string bytes;
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245 + 12345;
        bytes += parts[(seed >> 16) % (sizeof parts / sizeof parts[0])];
    }
    return bytes;
}

class FeedSplitTest : public ::testing::TestWithParam<FeedSplitCase> {};

// However the bytes are split between calls, the screen ends the same.
TEST_P(FeedSplitTest, SameAsOneByOne) {
    const std::string& bytes = GetParam().bytes;
    ScreenModel whole;
    ScreenModel single;
    AnsiInterpreter wholeAnsi(whole);
    AnsiInterpreter singleAnsi(single);
    wholeAnsi.Feed(bytes);
    for (char ch : bytes) singleAnsi.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(whole.Image(), single.Image());
    EXPECT_EQ(whole.Row(), single.Row());
    EXPECT_EQ(whole.Column(), single.Column());
    EXPECT_EQ(whole.Attribute(), single.Attribute());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FeedSplitTest,
    ::testing::Values(FeedSplitCase{"ControlsAtEveryOffset", ControlsAtEveryOffset()},
                      FeedSplitCase{"ManyParameters", ManyParameters()},
                      FeedSplitCase{"OddSequences",
                                    "a\x1b[?25lb\x1b[1 qc\x1b[1\r2md\x1bXe\x1b\x1b[31mf\x1b[5;\x1b[2Jg\x1b[3:4mh"},
                      FeedSplitCase{"RandomEscapes", RandomEscapes()},
                      FeedSplitCase{"ColouredRowsWithMoves", "\x1b[2J\x1b[1;31m" + std::string(68, '\xdb') +
                                                                 "\x1b[A\x1b[B\x1b[1;32m" + std::string(200, '\xb1') +
                                                                 "\x1b[s\x1b[5;5H\x1b[Kq\x1b[u!"}),
    [](const ::testing::TestParamInfo<FeedSplitCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kestrel
