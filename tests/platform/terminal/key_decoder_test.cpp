// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/key_decoder.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kestrel {
namespace {

std::string Extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// Every key the decoder makes from the bytes, once nothing more is coming.
std::vector<std::string> Keys(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.Feed(bytes, 0);
    std::vector<std::string> keys;
    for (std::string key = decoder.Next(1000); !key.empty(); key = decoder.Next(1000)) keys.push_back(key);
    return keys;
}

struct SequenceCase {
    const char* terminal;
    std::string bytes;
    int scanCode;
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.terminal; }

class KeySequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequenceTest, BecomesThePcKey) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(Keys(c.bytes), std::vector<std::string>{Extended(c.scanCode)}) << c.terminal;
    // Arriving byte by byte within the escape delay changes nothing.
    KeyDecoder decoder;
    std::vector<std::string> keys;
    int64_t now = 0;
    for (char byte : c.bytes) {
        decoder.Feed(std::string(1, byte), now);
        for (std::string key = decoder.Next(now); !key.empty(); key = decoder.Next(now)) keys.push_back(key);
        now += 10;
    }
    EXPECT_EQ(keys, std::vector<std::string>{Extended(c.scanCode)}) << c.terminal << " split";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, KeySequenceTest,
    ::testing::Values(
        // xterm, as TERM=xterm sends them
        SequenceCase{"xterm F1", "\x1bOP", 59}, SequenceCase{"xterm F3", "\x1bOR", 61},
        SequenceCase{"xterm F4", "\x1bOS", 62}, SequenceCase{"xterm F5", "\x1b[15~", 63},
        SequenceCase{"xterm F7", "\x1b[18~", 65}, SequenceCase{"xterm F8", "\x1b[19~", 66},
        SequenceCase{"xterm F9", "\x1b[20~", 67}, SequenceCase{"xterm F10", "\x1b[21~", 68},
        SequenceCase{"xterm Up", "\x1b[A", 72}, SequenceCase{"xterm Down", "\x1b[B", 80},
        SequenceCase{"xterm Right", "\x1b[C", 77}, SequenceCase{"xterm Left", "\x1b[D", 75},
        SequenceCase{"xterm HOME", "\x1b[H", 71}, SequenceCase{"xterm application Up", "\x1bOA", 72},
        SequenceCase{"xterm application HOME", "\x1bOH", 71}, SequenceCase{"xterm Ctrl-Up", "\x1b[1;5A", 72},
        SequenceCase{"xterm Shift-F5", "\x1b[15;2~", 63}, SequenceCase{"xterm ALT-X", "\x1bx", 45},
        SequenceCase{"xterm ALT-N", "\x1bn", 49}, SequenceCase{"ALT-X with caps lock", "\x1bX", 45},
        // VT220
        SequenceCase{"VT220 F1", "\x1b[11~", 59}, SequenceCase{"VT220 F4", "\x1b[14~", 62},
        SequenceCase{"VT220 HOME", "\x1b[1~", 71},
        // Linux console
        SequenceCase{"Linux F1", "\x1b[[A", 59}, SequenceCase{"Linux F3", "\x1b[[C", 61},
        SequenceCase{"Linux F5", "\x1b[[E", 63}, SequenceCase{"Linux F6", "\x1b[17~", 64}),
    [](const ::testing::TestParamInfo<SequenceCase>& param) {
        std::string name;
        for (const char* c = param.param.terminal; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

TEST(KeyDecoderTest, LoneEscapeAfterTheDelay) {
    KeyDecoder decoder;
    decoder.Feed("\x1b", 0);
    EXPECT_EQ(decoder.Next(KeyDecoder::kEscapeDelayMs - 1), "");
    EXPECT_EQ(decoder.PendingDeadlineMs(10), KeyDecoder::kEscapeDelayMs - 10);
    EXPECT_EQ(decoder.Next(KeyDecoder::kEscapeDelayMs), "\x1b");
    EXPECT_EQ(decoder.PendingDeadlineMs(KeyDecoder::kEscapeDelayMs), -1);
}

TEST(KeyDecoderTest, OrdinaryBytes) {
    EXPECT_EQ(Keys("a5 \r"), (std::vector<std::string>{"a", "5", " ", "\r"}));
    EXPECT_EQ(Keys("\x7f"), std::vector<std::string>{"\b"});  // DEL erases
    EXPECT_EQ(Keys("\n"), std::vector<std::string>{"\r"});
    EXPECT_EQ(Keys(std::string("\0", 1)), std::vector<std::string>{});
    EXPECT_EQ(Keys("\xc3\xa9"), std::vector<std::string>{"\x82"});  // é in code page 437
}

TEST(KeyDecoderTest, TwoEscapesAndKeysAfterASequence) {
    EXPECT_EQ(Keys("\x1b\x1b[A"), (std::vector<std::string>{"\x1b", Extended(72)}));
    EXPECT_EQ(Keys("\x1b[21~ab"), (std::vector<std::string>{Extended(68), "a", "b"}));
}

TEST(KeyDecoderTest, UnknownSequencesGiveNoKey) {
    // Mouse reports, unknown numbers, a private CSI: dropped whole, so no
    // part of them turns into a sysop key or typed text.
    for (const std::string bytes : {"\x1b[<0;10;5M", "\x1b[99~", "\x1b[?1;2c", "\x1bO1", "\x1b[[Z"}) {
        EXPECT_EQ(Keys(bytes), std::vector<std::string>{}) << bytes.substr(1);
    }
}

}  // namespace
}  // namespace kestrel
