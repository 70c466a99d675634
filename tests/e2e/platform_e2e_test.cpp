// The real binary on pseudo-terminals: a caller on a UART line and on a
// FOSSIL-style standard I/O connection, the sysop's console beside it.
#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

class DoorOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        door.WriteFile("DOOR.SYS", CallerDoorSys());  // the door writes CR LF back
        door.WriteFile("KESTRL.CFG", door.WorkDir() + "/DOOR.SYS\r\nTest BBS\r\nSam\r\nMarlowe\r\nx\r\n5\r\n" +
                                         door.WorkDir() + "\r\n");
    }

    // Start-up up to the title: the ANSI query answered, the title shown.
    void AnswerAnsiQuery() {
        ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
        door.WriteCaller("\x1b[1;1R");
        ASSERT_TRUE(door.ReadCallerUntil("Marlowe Softworks", kTimeoutMs)) << door.CallerOutput();
    }

    PtyHarness door;
};

TEST_F(DoorOnPty, UartCallerGetsTheGameAndHangingUpWritesDoorSysBack) {
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    AnswerAnsiQuery();
    EXPECT_NE(door.CallerOutput().find("\x1b[1;"), std::string::npos) << "coloured output expected";
    // The sysop sees the same screen, and the status rows the caller never gets.
    EXPECT_TRUE(door.ReadConsoleUntil("Marlowe Softworks", kTimeoutMs));
    EXPECT_NE(door.ConsoleOutput().find("JOHN DOE"), std::string::npos) << door.ConsoleOutput();
    EXPECT_EQ(door.CallerOutput().find("Times On="), std::string::npos);

    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    const std::string written = door.ReadFile("DOOR.SYS");
    EXPECT_EQ(written.rfind("COM1:\r\n2400\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("\r\nJOHN DOE\r\n"), std::string::npos);
}

TEST_F(DoorOnPty, SysopF8SendsTheCallerBackWithAGoodbye) {
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    AnswerAnsiQuery();
    door.WriteConsole("\x1b[19~");  // F8 from an xterm
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

TEST_F(DoorOnPty, FossilCallerOnStandardIoAndConsoleOnItsOwnTerminal) {
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    AnswerAnsiQuery();
    EXPECT_TRUE(door.ReadConsoleUntil("JOHN DOE", kTimeoutMs)) << door.ConsoleOutput();
    // Keys from the caller arrive one by one, not as a cooked line: Enter
    // alone answers the prompt and the next screen comes.
    ASSERT_TRUE(door.ReadCallerUntil("Press <ENTER>", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    EXPECT_TRUE(door.ReadCallerUntil("\x1b[2J", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.CallerOutput().find("Times On="), std::string::npos);

    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_NE(door.ReadFile("DOOR.SYS").find("\r\nJOHN DOE\r\n"), std::string::npos);
}

TEST_F(DoorOnPty, MissingComDeviceEndsLikeALostCarrier) {
    door.SetEnv("KESTREL_COM1", door.WorkDir() + "/no-such-port");
    door.Start({"KESTRL.CFG"});
    EXPECT_TRUE(door.ReadConsoleUntil("Carrier lost", kTimeoutMs)) << door.ConsoleOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_NE(door.ReadFile("DOOR.SYS").find("\r\nJOHN DOE\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::testing
