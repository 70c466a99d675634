#include "platform/caller_line.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrel::testing
