// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/command_line.h"

#include <gtest/gtest.h>

namespace kestrel::testing {
namespace {

// Each argument is one thing: a path with blanks stays one path, and the
// value of a switch is everything after its "=".
TEST(ReadCommandLine, KeepsEachArgumentWhole) {
    const CommandLineReading reading =
        ReadCommandLine({"/bbs/my doors/KESTRL.CFG", "Fd", "DROPFILE=/bbs/node 1/Door.Sys", "node=1 2", "/5"});
    EXPECT_EQ(reading.refusal, "");
    EXPECT_EQ(reading.line.configurationPath, "/bbs/my doors/KESTRL.CFG");
    EXPECT_TRUE(reading.line.fossil);
    EXPECT_FALSE(reading.line.local);
    EXPECT_EQ(reading.line.dropFile, "/bbs/node 1/Door.Sys");
    EXPECT_EQ(reading.line.node, "1 2");
    EXPECT_EQ(reading.line.irqDigits, "5");
}

TEST(ReadCommandLine, SwitchLettersInsideAPathSelectNothing) {
    const CommandLineReading reading = ReadCommandLine({"/bbs/fd local/KESTRL.CFG"});
    EXPECT_EQ(reading.refusal, "");
    EXPECT_FALSE(reading.line.fossil);
    EXPECT_FALSE(reading.line.local);
}

// What the door cannot make sense of is refused with the argument named,
// never taken for a configuration path or passed over.
TEST(ReadCommandLine, RefusesWhatIsNoSwitch) {
    const struct {
        std::vector<std::string> arguments;
        const char* refusal;
    } cases[] = {
        {{"--foo"}, "\"--foo\" is no option of the door"},
        {{"KESTRL.CFG", "-x"}, "\"-x\" is no option of the door"},
        {{"--help", "LOCAL"}, "\"--help\" takes no arguments"},
        {{"KESTRL.CFG", "--version"}, "\"--version\" takes no arguments"},
        {{"-h", "extra"}, "\"-h\" takes no arguments"},
        {{"-V", "-V"}, "\"-V\" takes no arguments"},
        {{"KESTRL.CFG", "LOCL"}, "\"LOCL\" is no switch, and the configuration file is \"KESTRL.CFG\""},
        {{"/bbs/my", "doors/KESTRL.CFG"},
         "\"doors/KESTRL.CFG\" is no switch, and the configuration file is \"/bbs/my\""},
        {{"KESTRL.CFG", "DROPFILE="}, "\"DROPFILE=\" gives no value"},
        {{"KESTRL.CFG", "socket="}, "\"socket=\" gives no value"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadCommandLine(c.arguments).refusal, c.refusal) << c.arguments.back();
}

}  // namespace
}  // namespace kestrel::testing
