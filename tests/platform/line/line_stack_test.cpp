// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/line_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/script_line.h"

namespace kestrel::testing {
namespace {

std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    return all;
}

// With the kit, no telnet and code page 437 the line is the kit itself:
// the door's bytes go out exactly as they always did.
TEST(CallerLineStack, ByDefaultEveryByteGoesThroughUnchanged) {
    ScriptLine kit;
    CallerLineStack line(kit, nullptr);
    EXPECT_TRUE(line.ComSend(AllBytes()));
    EXPECT_EQ(kit.sent, AllBytes());
    kit.Arrive(AllBytes());
    EXPECT_EQ(ReadAll(line), AllBytes());
    std::string why;
    EXPECT_FALSE(line.UseDescriptor(LineBase::Socket, 5, why));
    EXPECT_NE(why, "");
    EXPECT_EQ(line.Base(), LineBase::Kit);
}

// Telnet sits under the character set: a UTF-8 caller's negotiations are
// answered and its characters decoded; 255 never goes out undoubled.
TEST(CallerLineStack, TelnetBelowTheCharacterSet) {
    ScriptLine kit;
    ScriptLine socket;
    CallerLineStack line(kit, [&](LineBase, int, std::string&) { return std::make_unique<LineOver>(socket); });
    std::string why;
    ASSERT_TRUE(line.UseDescriptor(LineBase::Socket, 7, why));
    line.SetTelnet(true);
    line.SetCharset(Charset::Utf8);
    socket.Arrive("\xff\xfd\x18\xe2\x95\x90\r\n");
    EXPECT_EQ(ReadAll(line), "\xcd\r");
    EXPECT_EQ(socket.sent, "\xff\xfc\x18");
    socket.sent.clear();
    line.SetCharset(Charset::Cp437);
    EXPECT_TRUE(line.ComSend("\xff\xcd"));
    EXPECT_EQ(socket.sent, "\xff\xff\xcd");
    EXPECT_EQ(kit.sent, "");
}

// A line on a socket over a script, with telnet and the character set as
// asked.
struct SocketStack {
    ScriptLine kit;
    ScriptLine socket;
    CallerLineStack line{kit, [this](LineBase, int, std::string&) { return std::make_unique<LineOver>(socket); }};

    SocketStack(bool telnet, Charset charset) {
        std::string why;
        EXPECT_TRUE(line.UseDescriptor(LineBase::Socket, 7, why));
        line.SetTelnet(telnet);
        line.SetCharset(charset);
    }
};

struct EnterCase {
    const char* name;
    std::vector<std::string> reads;
    std::string expected;
};

void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.name; }

class SocketEnter : public ::testing::TestWithParam<EnterCase> {};

// However the client ends a line, the door sees one CR for it, with telnet
// and without.
TEST_P(SocketEnter, IsOneCr) {
    for (const bool telnet : {false, true}) {
        SocketStack stack(telnet, Charset::Cp437);
        std::string got;
        for (const std::string& bytes : GetParam().reads) {
            stack.socket.Arrive(bytes);
            got += ReadAll(stack.line);
        }
        EXPECT_EQ(got, GetParam().expected) << (telnet ? "telnet" : "raw");
    }
}

const EnterCase kEnterCases[] = {
    {"BareLf", {"Q\n"}, "Q\r"},
    {"Cr", {"Q\r"}, "Q\r"},
    {"CrLf", {"Q\r\n"}, "Q\r"},
    {"CrNul", {std::string("Q\r\0", 3)}, "Q\r"},
    {"CrLfSplitAcrossReads", {"Q\r", "\nN\n"}, "Q\rN\r"},
    {"TwoBareLfsAreTwoEnters", {"\n\n"}, "\r\r"},
    {"CrThenCrLf", {"\r\r\n"}, "\r\r"},
    {"LfBeforeCr", {"\n\r"}, "\r\r"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SocketEnter, ::testing::ValuesIn(kEnterCases),
                         [](const ::testing::TestParamInfo<EnterCase>& param) { return param.param.name; });

// A terminal on standard I/O or a serial line sends CR for Enter; a LF
// there is Ctrl-J and stays what it is.
TEST(CallerLineStack, LfIsEnterOnlyOnASocket) {
    ScriptLine kit;
    CallerLineStack line(kit, nullptr);
    kit.Arrive("\r\n\n");
    EXPECT_EQ(ReadAll(line), "\r\n\n");
}

struct BurstCase {
    const char* name;
    bool telnet;
    Charset charset;
    std::string burst;
};

void PrintTo(const BurstCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class StrandedKeys : public ::testing::TestWithParam<BurstCase> {};

// A key, a burst the layers turn into nothing, then Q and Enter in the
// same burst: the door must get the keys without waiting for more bytes,
// and no layer may hold a byte once the door would sleep. (The first key
// leaves a read half taken, so a layer's limit falls inside a read.)
TEST_P(StrandedKeys, ReachTheDoorAfterTheBurst) {
    const BurstCase& c = GetParam();
    SocketStack stack(c.telnet, c.charset);
    stack.socket.Arrive("a" + c.burst + "Q\r");
    bool stranded = false;
    EXPECT_EQ(ReadUntilAsleep(stack.line, stack.socket, stranded), "aQ\r");
    EXPECT_FALSE(stranded);
}

const BurstCase kBurstCases[] = {
    {"KanaPaste", false, Charset::Utf8, Repeat("\xe6\x97\xa5", 300)},
    {"UndecodableBytes", false, Charset::Utf8, Repeat("\xff", 1000)},
    {"OverlongForms", false, Charset::Utf8, Repeat("\xc1\x91", 500)},
    {"TelnetCommands", true, Charset::Cp437, Repeat("\xff\xf1", 4096)},
    {"TelnetThenKana", true, Charset::Utf8, Repeat("\xff\xf1", 3000) + Repeat("\xe6\x97\xa5", 300)},
};

INSTANTIATE_TEST_SUITE_P(Cases, StrandedKeys, ::testing::ValuesIn(kBurstCases),
                         [](const ::testing::TestParamInfo<BurstCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kestrel::testing
