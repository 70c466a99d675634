// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/charset.h"

#include <gtest/gtest.h>

#include "support/script_line.h"

namespace kestrel::testing {
namespace {

// Bytes 128 to 255 of code page 437 in UTF-8, sixteen a row.
const char* const kHighHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",       // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",       // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",       // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",       // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",       // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",       // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",       // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",  // F0
};

// Every byte above 127 goes out as its code page 437 character and comes
// back as the same byte; the control codes go out as themselves.
TEST(Utf8Caller, EveryCodePage437ByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string sent = Cp437LineToUtf8(byte);
        if (b < 128) {
            if (b != 0x0c) {
                EXPECT_EQ(sent, byte) << b;
            }
        } else {
            EXPECT_EQ(sent, kHighHalf[b - 128]) << b;
        }
        Utf8ToCp437 decoder;
        std::string back;
        for (char c : sent) decoder.Feed(c, back);
        if (b == 0x0c) back = back.substr(0, 1);
        EXPECT_EQ(back, byte) << b;
    }
}

TEST(Utf8Caller, BoxDrawingAndAnsiSequencesOnTheLine) {
    EXPECT_EQ(Cp437LineToUtf8("\x1b[1;1f\xc9\xcd\xbb\r\n"), "\x1b[1;1f\u2554\u2550\u2557\r\n");
    EXPECT_EQ(Cp437LineToUtf8("\x0c"), "\x0c\x1b[2J\x1b[H");
    EXPECT_EQ(Cp437LineToUtf8("\x1b[0;37;40m\x1b[2J"), "\x1b[0;37;40m\x1b[2J\x1b[H");
}

struct InputCase {
    const char* name;
    std::vector<std::string> reads;
    std::string expected;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class Utf8Input : public ::testing::TestWithParam<InputCase> {};

TEST_P(Utf8Input, ToCp437) {
    const InputCase& c = GetParam();
    ScriptLine below;
    CharsetLine line(below);
    line.SetCharset(Charset::Utf8);
    std::string got;
    for (const std::string& bytes : c.reads) {
        below.Arrive(bytes);
        got += ReadAll(line);
    }
    EXPECT_EQ(got, c.expected);
}

const InputCase kInputCases[] = {
    {"Ascii", {"5I\r"}, "5I\r"},
    {"EscapeSequencesPass", {"\x1b[12;40R"}, "\x1b[12;40R"},
    {"TwoByteCharacter", {"\xc3\xa9"}, "\x82"},
    {"ThreeByteCharacterSplitAcrossReads", {"\xe2", "\x95", "\x90x"}, "\xcdx"},
    {"NoCodePage437ByteIsDropped", {"a\xe2\x82\xacz"}, "az"},
    {"ControlCodeGlyphIsNotAKey", {"\xe2\x98\xba."}, "."},
    {"StrayContinuationIsDropped", {"\x80q"}, "q"},
    {"BrokenSequenceKeepsTheNextKey", {"\xe2\x95", "N"}, "N"},
    {"InvalidLeadIsDropped",
     {"\xff\xfe"
      "ok"},
     "ok"},
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are
    // broken sequences; the byte that broke one may begin the next.
    {"OverlongQIsDropped",
     {"\xc1\x91"
      "N"},
     "N"},
    {"OverlongNulIsDropped",
     {"\xc0\x80"
      "N"},
     "N"},
    {"OverlongThreeBytesIsDropped",
     {"\xe0\x81\x91"
      "N"},
     "N"},
    {"OverlongFourBytesIsDropped",
     {"\xf0\x80\x81\x91"
      "N"},
     "N"},
    {"SurrogateIsDropped",
     {"\xed\xa0\x80"
      "N"},
     "N"},
    {"PastTheLastCodePointIsDropped",
     {"\xf4\x90\x80\x80\xf5\x80"
      "N"},
     "N"},
    {"BrokenByTheNextCharacter", {"\xe0\x80\xc3\xa9"}, "\x82"},
    {"ShortestFormsPass", {"\xc2\xa0\xe0\xa0\x80\xed\x9f\xbf\xc3\xa9"}, "\xff\x82"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Input, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& param) { return param.param.name; });

TEST(CodePage437Caller, BytesPassUnchangedBothWays) {
    ScriptLine below;
    CharsetLine line(below);
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(line.ComSend(all));
    EXPECT_EQ(below.sent, all);
    below.Arrive(all);
    EXPECT_EQ(ReadAll(line), all);
}

}  // namespace
}  // namespace kestrel::testing
