// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/startup/line_choice.h"

#include <cstdlib>
#include <map>

#include "core/session_state.h"
#include "session/input/input.h"
#include "session/startup/ansi_detection.h"
#include "session/startup/startup.h"
#include "session/ending/carrier_loss.h"
#include "support/fake_platform.h"
#include "support/pty_harness.h"

namespace kestrel::testing {
namespace {

constexpr const char* kEnvironment[] = {"KESTREL_SOCKET", "KESTREL_TELNET", "KESTREL_CHARSET"};

std::string Door32(const std::string& commType, const std::string& handle, const std::string& emulation = "1") {
    return commType + "\n" + handle + "\n38400\nSynchronet 3.20\n1\nJohn Doe\nJD\n30\n60\n" + emulation + "\n2\n";
}

const std::string kDoorSys = "COM1:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nN\r\nN\r\nN\r\nJOHN DOE\r\n";

struct LineCase {
    const char* name;
    std::string dropFileName;
    std::string dropFile;
    std::string switches;  // after the configuration path
    std::map<std::string, std::string> environment;
    int requestedFd;  // -1: the serial kit stays the line
    LineBase base;
    bool telnet;
    Charset charset;
    bool probe;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Start-up with a drop file, switches after the configuration path and
// environment variables.
class LineStart : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ResetSession();
        for (const char* name : kEnvironment) unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : kEnvironment) unsetenv(name);
        DoorTest::TearDown();
    }
    int Start(const std::string& dropFileName, const std::string& dropFile, const std::string& switches,
              const std::map<std::string, std::string>& environment) {
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        WriteFile("kestrl.cfg", dir.string() + "/" + dropFileName + "\r\nBBS\r\nSam\r\nMarlowe\r\n");
        WriteFile(dropFileName, dropFile);
        std::vector<std::string> arguments = {"kestrl.cfg"};
        if (!switches.empty()) arguments.push_back(switches);
        fake.services.commandLine = ReadCommandLine(arguments).line;
        fake.Install();
        return RunUntilEnd([] { StartSession(HandleCarrierLoss); });
    }
};

class LineChoice : public LineStart, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineChoice, Chosen) {
    const LineCase& c = GetParam();
    ASSERT_EQ(Start(c.dropFileName, c.dropFile, c.switches, c.environment), -1) << ReadFile("PORTCO.ERR");
    if (c.requestedFd < 0) {
        EXPECT_TRUE(fake.descriptorRequests.empty());
    } else {
        ASSERT_EQ(fake.descriptorRequests.size(), 1u);
        EXPECT_EQ(fake.descriptorRequests[0].fd, c.requestedFd);
        EXPECT_EQ(fake.descriptorRequests[0].base, c.base);
    }
    EXPECT_EQ(fake.lineStack.Base(), c.base);
    EXPECT_EQ(fake.lineStack.Telnet(), c.telnet);
    EXPECT_EQ(fake.lineStack.CurrentCharset(), c.charset);
    EXPECT_EQ(Session().ProbeCharset, c.probe);
    EXPECT_EQ(Session().Caller.LocalMode, 0);
    EXPECT_TRUE(fake.line.open);
}

// clang-format off
const LineCase kLineCases[] = {
    {"Door32SocketSpeaksTelnet", "door32.sys", Door32("2", "7"), "", {}, 7, LineBase::Socket, true, Charset::Cp437,
     false},
    {"Door32SerialDescriptor", "door32.sys", Door32("1", "4"), "", {}, 4, LineBase::SerialDescriptor, false,
     Charset::Cp437, false},
    {"Door32TelnetOffWhenTheSysopSaysSo", "door32.sys", Door32("2", "7"), "", {{"KESTREL_TELNET", "0"}}, 7,
     LineBase::Socket, false, Charset::Cp437, false},
    {"Door32StatesUtf8", "door32.sys", Door32("2", "7", "UTF8"), "", {}, 7, LineBase::Socket, true, Charset::Utf8,
     false},
    {"FdKeepsStandardIoWhateverTheFileSays", "door32.sys", Door32("2", "7"), "FD", {}, -1, LineBase::Kit, false,
     Charset::Cp437, false},
    {"Door32StdioDoorOfSynchronet", "door32.sys", Door32("0", "-1"), "FD", {}, -1, LineBase::Kit, false,
     Charset::Cp437, false},
    {"SocketFromTheEnvironmentWithDoorSys", "DOOR.SYS", kDoorSys, "", {{"KESTREL_SOCKET", "9"}}, 9, LineBase::Socket,
     true, Charset::Cp437, false},
    {"SocketOnTheCommandLineWins", "door32.sys", Door32("2", "7"), "socket=11", {{"KESTREL_SOCKET", "9"}}, 11,
     LineBase::Socket, true, Charset::Cp437, false},
    {"TelnetOnAnFdLine", "DOOR.SYS", kDoorSys, "FD", {{"KESTREL_TELNET", "1"}}, -1, LineBase::Kit, true,
     Charset::Cp437, false},
    {"DefaultIsTodaysLine", "DOOR.SYS", kDoorSys, "", {}, -1, LineBase::Kit, false, Charset::Cp437, false},
    {"CharsetFromTheEnvironment", "DOOR.SYS", kDoorSys, "", {{"KESTREL_CHARSET", "utf8"}}, -1, LineBase::Kit, false,
     Charset::Utf8, false},
    {"CharsetOnTheCommandLineWins", "DOOR.SYS", kDoorSys, "CHARSET=cp437", {{"KESTREL_CHARSET", "UTF-8"}}, -1,
     LineBase::Kit, false, Charset::Cp437, false},
    {"CharsetOverridesTheDropFile", "door32.sys", Door32("2", "7", "utf8"), "", {{"KESTREL_CHARSET", "cp437"}}, 7,
     LineBase::Socket, true, Charset::Cp437, false},
    {"AutoProbesDuringTheAnsiDetection", "DOOR.SYS", kDoorSys, "charset=AUTO", {}, -1, LineBase::Kit, false,
     Charset::Cp437, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, LineChoice, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& param) { return param.param.name; });

struct BadCase {
    const char* name;
    std::string dropFile;
    std::string switches;
    std::map<std::string, std::string> environment;
    std::string refusal;  // what the platform says of the descriptor
    std::string logged;   // the error log's first line
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadLine : public LineStart, public ::testing::WithParamInterface<BadCase> {};

// Each ends at once with the reason in the error log, before anything is
// sent to the caller.
TEST_P(BadLine, ReasonLogged) {
    const BadCase& c = GetParam();
    fake.refusal = c.refusal;
    EXPECT_EQ(Start("door32.sys", c.dropFile, c.switches, c.environment), 1);
    const std::string log = ReadFile("PORTCO.ERR");
    EXPECT_EQ(log.rfind("Portico: ERROR #  68  in Line 90  ON ", 0), 0u) << log;
    EXPECT_NE(log.find("\r\n" + c.logged + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(fake.line.openCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLine,
    ::testing::Values(
        BadCase{"HandleNotASocket",
                Door32("2", "0"),
                "",
                {},
                "not a socket",
                "Kestrel Golf: using descriptor 0 (DOOR32.SYS line 2) as the caller's line failed: not a socket"},
        BadCase{"SocketSettingNotANumber",
                Door32("2", "7"),
                "SOCKET=x5",
                {},
                "",
                "Kestrel Golf: using the socket setting x5 failed: not a descriptor number"},
        BadCase{"UnknownCharset",
                Door32("2", "7"),
                "",
                {{"KESTREL_CHARSET", "latin1"}},
                "",
                "Kestrel Golf: using the character set latin1 failed: it is none of cp437, utf8 and auto"},
        BadCase{"TelnetSettingMeansNothing",
                Door32("2", "7"),
                "",
                {{"KESTREL_TELNET", "yes"}},
                "",
                "Kestrel Golf: using the setting KESTREL_TELNET=yes failed: it takes 1 (on) or 0 (off)"}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return param.param.name; });

struct ProbeCase {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> answers;  // bytes, after ms since the previous piece
    Charset charset;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class CharsetProbe : public LineStart, public ::testing::WithParamInterface<ProbeCase> {};

// One box-drawing character between two cursor questions: one column is a
// UTF-8 terminal; the character is wiped whatever the answer.
TEST_P(CharsetProbe, OneColumnMeansUtf8) {
    ASSERT_EQ(Start("DOOR.SYS", kDoorSys, "CHARSET=auto", {}), -1);
    fake.line.Take();
    for (const auto& [bytes, afterMs] : GetParam().answers) fake.line.Send(bytes, afterMs);
    DetectAnsi();
    EXPECT_EQ(Session().Caller.AnsiDetected, -1);
    EXPECT_EQ(fake.lineStack.CurrentCharset(), GetParam().charset);
    EXPECT_EQ(fake.line.Take(), " \x1b[6n\xe2\x95\x90\x1b[6n\x1b[5;10H   \x1b[5;10H");
    EXPECT_FALSE(fake.line.HasReadyByte());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CharsetProbe,
    ::testing::Values(ProbeCase{"Utf8Terminal", {{"\x1b[5;10R", 200}, {"\x1b[5;11R", 200}}, Charset::Utf8},
                      ProbeCase{"CodePage437Terminal", {{"\x1b[5;10R", 200}, {"\x1b[5;13R", 200}}, Charset::Cp437},
                      ProbeCase{"NoSecondAnswer", {{"\x1b[5;10R", 200}}, Charset::Cp437},
                      ProbeCase{"AnotherRow", {{"\x1b[5;10R", 200}, {"\x1b[6;11R", 200}}, Charset::Cp437}),
    [](const ::testing::TestParamInfo<ProbeCase>& param) { return std::string(param.param.name); });

// Lines far longer than any field: the session starts and shows them cut
// to the screen, nothing breaks.
TEST_F(LineStart, OverlongDoor32LinesStartTheSession) {
    const std::string name(100000, 'N');
    const std::string file = "2\n7\n38400\n" + std::string(50000, 'B') + "\n1\n" + name + "\n" + name +
                             "\n30\n60\n1\n2\n";
    ASSERT_EQ(Start("door32.sys", file, "", {}), -1) << ReadFile("PORTCO.ERR");
    EXPECT_EQ(Session().Caller.UserName, name);
    EXPECT_EQ(fake.lineStack.Base(), LineBase::Socket);
}

// What telnet carries around the caller's keys never reaches the input
// line: the club prompt gets 5I and the client gets its refusal.
TEST_F(LineStart, TelnetNeverReachesGetInput) {
    ASSERT_EQ(Start("DOOR.SYS", CallerDoorSys("JOHN DOE", "\r\n"), "FD", {{"KESTREL_TELNET", "1"}}), -1);
    UseRemoteAnsiCaller();
    fake.line.Take();
    const char keys[] = "5\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xf1I";
    fake.line.Send(std::string(keys, sizeof keys - 1), 100);
    const InputResult typed = GetInput({.MaxLength = 2, .TimeoutSecs = 60, .Row = 4, .Column = 10});
    EXPECT_EQ(typed.Text, "5I");
    EXPECT_NE(fake.line.Take().find("\xff\xfe\x1f"), std::string::npos) << "the window size refused";
}

TEST_F(LineStart, WithoutAutoTheCursorQuestionIsAskedOnce) {
    ASSERT_EQ(Start("DOOR.SYS", kDoorSys, "", {}), -1);
    fake.line.Take();
    fake.line.Send("\x1b[5;10R", 200);
    DetectAnsi();
    EXPECT_EQ(fake.line.Take(), " \x1b[6n");
}

}  // namespace
}  // namespace kestrel::testing
