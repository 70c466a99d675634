// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary on pseudo-terminals: a caller on a UART line and on a
// FOSSIL-style standard I/O connection, the sysop's console beside it.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 10000;

class DoorOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        door.WriteFile("DOOR.SYS", CallerDoorSys());  // the door writes CR LF back
        // With today's play log the caller gets the game; without one the
        // door would send the caller back with the credits.
        WriteDoorSetup(door, "DOOR.SYS");
    }

    // Start-up up to the title: the ANSI query answered, the title shown
    // ("Presents" is the title's alone; the credits name the maker too).
    void AnswerAnsiQuery() {
        ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
        door.WriteCaller("\x1b[1;1R");
        ASSERT_TRUE(door.ReadCallerUntil("Presents", kTimeoutMs)) << door.CallerOutput();
    }

    PtyHarness door;
};

TEST_F(DoorOnPty, UartCallerGetsTheGameAndHangingUpWritesDoorSysBack) {
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    AnswerAnsiQuery();
    EXPECT_NE(door.CallerOutput().find("\x1b[1;"), std::string::npos) << "coloured output expected";
    // The sysop sees the same screen, and the status rows the caller never gets.
    EXPECT_TRUE(door.ReadConsoleUntil("Presents", kTimeoutMs)) << door.ConsoleOutput();
    EXPECT_NE(door.ConsoleOutput().find("JOHN DOE"), std::string::npos) << door.ConsoleOutput();
    EXPECT_EQ(door.CallerOutput().find("Times On="), std::string::npos);

    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    const std::string written = door.ReadFile("DOOR.SYS");
    EXPECT_EQ(written.rfind("COM1:\r\n2400\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("\r\nJOHN DOE\r\n"), std::string::npos);
}

// A door directory without its play log: the caller is sent back, and the
// sysop, who may only read the BBS's log of the door's standard error,
// learns there which file is missing.
TEST_F(DoorOnPty, AMissingPlayLogIsToldOnStandardError) {
    std::filesystem::remove(door.WorkDir() + "/KESTRL.USR");
    const std::string errors = door.WorkDir() + "/stderr.txt";
    door.SendStandardErrorTo(errors);
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    ASSERT_TRUE(door.ReadCallerUntil(" \x1b[6n", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\x1b[1;1R");
    ASSERT_TRUE(door.ReadCallerUntil("the .USR file was deleted!", kTimeoutMs)) << door.CallerOutput();
    // Told before the caller's screen says it.
    EXPECT_NE(door.ReadFile("stderr.txt").find("Kestrel Golf: the play log KESTRL.USR was missing"), std::string::npos)
        << door.ReadFile("stderr.txt");
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
}

TEST_F(DoorOnPty, SysopF8SendsTheCallerBackWithAGoodbye) {
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    AnswerAnsiQuery();
    door.WriteConsole("\x1b[19~");  // F8 from an xterm
    EXPECT_TRUE(door.ReadCallerUntil("Thank you for using", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    // Sent back from the title at once, not by way of the credits.
    EXPECT_EQ(door.CallerOutput().find("Presented by"), std::string::npos) << door.CallerOutput();
}

TEST_F(DoorOnPty, FossilCallerOnStandardIoAndConsoleOnItsOwnTerminal) {
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    AnswerAnsiQuery();
    EXPECT_TRUE(door.ReadConsoleUntil("JOHN DOE", kTimeoutMs)) << door.ConsoleOutput();
    // Keys from the caller arrive one by one, not as a cooked line: Enter
    // alone answers the title's prompt and the next screen comes.
    ASSERT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    EXPECT_TRUE(door.ReadCallerUntil("view the instructions", kTimeoutMs)) << door.CallerOutput();
    EXPECT_EQ(door.CallerOutput().find("Times On="), std::string::npos);

    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_NE(door.ReadFile("DOOR.SYS").find("\r\nJOHN DOE\r\n"), std::string::npos);
}

// A console nobody reads is the sysop's loss, not the caller's: the game
// goes on, the sysop is told once in the error log, and SIGTERM still ends
// the door.
TEST_F(DoorOnPty, StalledConsoleKeepsTheGameGoing) {
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    ASSERT_TRUE(door.ReadConsoleUntil("JOHN DOE", kTimeoutMs)) << door.ConsoleOutput();
    door.StallConsole();
    ASSERT_TRUE(PlayToTheClubPrompt(door, kTimeoutMs));
    kill(door.Pid(), SIGTERM);
    EXPECT_NE(door.WaitExit(kTimeoutMs), -1);
    const std::string log = door.ReadFile("PORTCO.ERR");
    const std::string note = "the sysop's console takes no output; its screen is skipped until it does";
    const size_t first = log.find(note);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(note, first + 1), std::string::npos) << "one note: " << log;
}

// A COM device that does not open is the sysop's to mend: a fatal error that
// names the port, the device and the system's reason, on the console and in
// the error log; the drop file stays as the BBS wrote it.
struct UnopenedPortCase {
    const char* name;
    const char* device;  // under the door's directory; "" for the directory itself
    const char* reason;
    const char* contents = nullptr;  // a plain file made there first, which must stay as it is
};
void PrintTo(const UnopenedPortCase& c, std::ostream* out) { *out << c.name; }

class UnopenedComPort : public DoorOnPty, public ::testing::WithParamInterface<UnopenedPortCase> {};

TEST_P(UnopenedComPort, IsAFatalErrorNamingTheDevice) {
    const std::string device = door.WorkDir() + GetParam().device;
    if (GetParam().contents) door.WriteFile(GetParam().device + 1, GetParam().contents);
    door.SetEnv("KESTREL_COM1", device);
    door.Start({"KESTRL.CFG"});
    EXPECT_TRUE(door.ReadConsoleUntil("Aborting", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole(" ");  // a key cuts the error's wait short
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    const std::string detail = "opening COM1 at " + device + " failed: " + GetParam().reason;
    const std::string log = door.ReadFile("PORTCO.ERR");
    EXPECT_NE(log.find("ERROR #"), std::string::npos) << log;
    EXPECT_NE(log.find(detail), std::string::npos) << log;
    // Drawn under the error line, and written on standard error (the same
    // terminal here) once the door has given it back.
    EXPECT_TRUE(door.ReadConsoleUntil(GetParam().reason, kTimeoutMs)) << door.ConsoleOutput();
    EXPECT_EQ(door.ConsoleOutput().find("Carrier lost"), std::string::npos);
    EXPECT_EQ(door.ReadFile("DOOR.SYS"), CallerDoorSys());
    if (GetParam().contents) {
        EXPECT_EQ(door.ReadFile(GetParam().device + 1), GetParam().contents);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, UnopenedComPort,
    ::testing::Values(UnopenedPortCase{"Missing", "/no-such-port", "No such file or directory"},
                      UnopenedPortCase{"Directory", "", "Is a directory"},
                      UnopenedPortCase{"PlainFile", "/precious.txt",
                                       "not a serial line (Inappropriate ioctl for device)", "keep me\r\n"}),
    [](const ::testing::TestParamInfo<UnopenedPortCase>& param) { return std::string(param.param.name); });

// A configuration that is no file: a FIFO would hold the open without
// limit, a device such as /dev/zero would be read until memory runs out.
// Either is a fatal error at once, naming the file and what it is.
struct NotAFileCase {
    const char* name;
    const char* reason;
};
void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationNotAFile : public DoorOnPty, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(ConfigurationNotAFile, IsAFatalErrorAtOnce) {
    const std::string path = door.WorkDir() + "/KESTRL.CFG";
    std::filesystem::remove(path);
    if (std::string(GetParam().name) == "Fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0660), 0);
    } else {
        std::filesystem::create_symlink("/dev/zero", path);
    }
    door.Start({"KESTRL.CFG"});
    ASSERT_TRUE(door.ReadConsoleUntil("Aborting", kTimeoutMs)) << door.ConsoleOutput();
    door.WriteConsole(" ");
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 1);
    const std::string detail = "Kestrel Golf: opening " + path + " failed: " + GetParam().reason;
    EXPECT_NE(door.ReadFile("PORTCO.ERR").find(detail), std::string::npos) << door.ReadFile("PORTCO.ERR");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConfigurationNotAFile,
                         ::testing::Values(NotAFileCase{"Fifo", "it is a FIFO, not a regular file"},
                                           NotAFileCase{"DevZero", "it is a character device, not a regular file"}),
                         [](const ::testing::TestParamInfo<NotAFileCase>& param) {
                             return std::string(param.param.name);
                         });

// The drop file's first line with another port.
std::string DoorSysOnPort(const std::string& port) {
    const std::string text = CallerDoorSys();
    return port + text.substr(text.find('\n'));
}

// Any port number maps to a device (KESTREL_COM<n>, else /dev/ttyS<n-1>),
// not only COM1 to COM4.
TEST_F(DoorOnPty, ComNinePlaysOnItsOwnDevice) {
    door.WriteFile("DOOR.SYS", DoorSysOnPort("COM9:"));
    door.SetEnv("KESTREL_COM9", door.CallerSlavePath());
    door.Start({"KESTRL.CFG"});
    AnswerAnsiQuery();
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    EXPECT_EQ(door.ReadFile("DOOR.SYS").rfind("COM9:\r\n", 0), 0u) << door.ReadFile("DOOR.SYS");
}

// In FD mode the caller is on standard I/O whatever port the drop file
// names: a BBS that writes COM0: (or another local port) still has a caller
// there, who plays, and whose hang-up ends the door at once.
class FossilWithALocalPort : public DoorOnPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(FossilWithALocalPort, PlaysWithTheCaller) {
    door.WriteFile("DOOR.SYS", DoorSysOnPort(GetParam()));
    door.Start({"KESTRL.CFG", "FD"}, PtyHarness::Line::Fossil);
    AnswerAnsiQuery();
    ASSERT_TRUE(door.ReadCallerUntil("to Continue", kTimeoutMs)) << door.CallerOutput();
    door.WriteCaller("\r");
    EXPECT_TRUE(door.ReadCallerUntil("view the instructions", kTimeoutMs)) << door.CallerOutput();
    door.CloseCaller();
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    const std::string written = door.ReadFile("DOOR.SYS");
    EXPECT_EQ(written.rfind(std::string(GetParam()) + "\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("\r\nJOHN DOE\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ports, FossilWithALocalPort, ::testing::Values("COM0:", "LOCAL"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param[0] == 'C' ? "Com0" : "Local");
                         });

}  // namespace
}  // namespace kestrel::testing
