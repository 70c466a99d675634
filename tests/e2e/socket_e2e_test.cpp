// The real binary with its caller on a TCP connection on 127.0.0.1 that it
// inherits as a descriptor, as a BBS hands over a caller's socket: the
// door speaks telnet, the caller (a telnet client) answers the ANSI query
// with its negotiations mixed in, sees the title, reaches the club prompt
// and hangs up; the door ends at once.
#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

constexpr int kSocketFd = 7;

const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SUPPRESS-GO-AHEAD

std::string Door32(const std::string& emulation = "1") {
    // As Synchronet writes it for a native program: LF only, lower case name.
    return "2\n" + std::to_string(kSocketFd) + "\n38400\nSynchronet BBS for Linux Version 3.20\n12\nJohn Doe\nJD\n" +
           "30\n60\n" + emulation + "\n1\n";
}

struct SocketCase {
    const char* name;
    std::string dropFileName;
    std::string dropFile;
    bool viaEnvironment;  // KESTREL_SOCKET names the descriptor
    bool reset;           // the caller's connection is reset, not closed
};

void PrintTo(const SocketCase& c, std::ostream* out) { *out << c.name; }

class SocketCaller : public ::testing::TestWithParam<SocketCase> {
protected:
    PtyHarness door;
};

TEST_P(SocketCaller, PlaysToTheClubPromptAndTheHangUpEndsTheDoor) {
    const SocketCase& c = GetParam();
    door.WriteFile(c.dropFileName, c.dropFile);
    WriteDoorSetup(door, c.dropFileName);
    door.UseTcpCaller(kSocketFd);
    if (c.viaEnvironment) door.SetEnv("KESTREL_SOCKET", std::to_string(kSocketFd));
    door.Start({"KESTRL.CFG"});

    ASSERT_TRUE(door.ReadCallerUntil(kOffer, kTimeoutMs)) << door.CallerOutput() << door.ReadFile("PORTCO.ERR");
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    // The client's answers and its own offers come first; its cursor
    // answer arrives with an IAC split over two writes.
    door.WriteCaller("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff");
    const char sizeAndAnswer[] = "\xfa\x1f\x00\x50\x00\x18\xff\xf0\x1b[1;1R";
    door.WriteCaller(std::string(sizeAndAnswer, sizeof sizeAndAnswer - 1));
    ASSERT_TRUE(door.ReadCallerUntil("\xff\xfe\x1f", kTimeoutMs)) << "window size refused";
    ASSERT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller(std::string("\r\0", 2));  // Enter as a telnet client sends it
    ASSERT_TRUE(door.ReadCallerUntil("y/N", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("N");
    ASSERT_TRUE(door.ReadCallerUntil("Select club", kTimeoutMs)) << door.CallerOutput();

    if (c.reset) {
        door.ResetCaller();
    } else {
        door.CloseCaller();
    }
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(door.ReadFile("PORTCO.ERR"), "");
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost", kTimeoutMs)) << door.ConsoleOutput();
    if (c.dropFileName == "DOOR.SYS") {
        EXPECT_NE(door.ReadFile("DOOR.SYS").find("\r\nJOHN DOE\r\n"), std::string::npos) << "written back";
    } else {
        EXPECT_EQ(door.ReadFile(c.dropFileName), c.dropFile) << "never written back";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SocketCaller,
    ::testing::Values(SocketCase{"Door32SysCallerCloses", "door32.sys", Door32(), false, false},
                      SocketCase{"Door32SysConnectionReset", "door32.sys", Door32(), false, true},
                      SocketCase{"DoorSysWithKestrelSocket", "DOOR.SYS", CallerDoorSys(), true, false}),
    [](const ::testing::TestParamInfo<SocketCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kestrel::testing
