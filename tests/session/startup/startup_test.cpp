// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/startup/startup.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "screen/output/display.h"
#include "session/startup/ansi_detection.h"
#include "session/startup/cursor_answer_wait.h"
#include "session/startup/pause_setting.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "session/ending/carrier_loss.h"
#include "core/text.h"
#include "dropfiles/drop_file_fields.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/files/line_readers.h"
#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/signal_scope.h"

namespace kestrel::testing {
namespace {

constexpr const char* kDoorSys =
    "COM1:\r\n2400\r\n8\r\n3\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nJOHN Q PUBLIC\r\nSPRINGFIELD, IL\r\n"
    "217-555-0100\r\n217-555-0101\r\nSECRET\r\n110\r\n42\r\n01/15/93\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n"
    "1,2,3\r\n1\r\n12/31/99\r\n17\r\nZ\r\n5\r\n9\r\n100\r\n1000\r\n01/01/70\r\n";

class StartupTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ResetSession();
        for (const char* name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID", "IRQ"}) unsetenv(name);
    }

    // Starts with these arguments, each whole, as a BBS passes them.
    int Start(const std::vector<std::string>& arguments) {
        const CommandLineReading reading = ReadCommandLine(arguments);
        EXPECT_EQ(reading.refusal, "");
        fake.services.commandLine = reading.line;
        fake.Install();
        return RunUntilEnd([] { StartSession(HandleCarrierLoss); });
    }

    void WriteConfig(const std::string& dropFile, const std::string& extra = "") {
        WriteFile("kestrl.cfg", dropFile + "\r\n  Nightjar BBS  \r\n Sam \r\nMarlowe\r\n" + extra);
    }
};

// KESTREL_PAUSES shortens every timed pause by the same percentage; unset,
// or a value that is no whole percentage, leaves the full length (Pause 2
// is 36 ticks of 1/18.2 s), the latter with a notice for the sysop.
TEST_F(StartupTest, ThePauseSettingScalesEveryPause) {
    const struct {
        const char* setting;  // nullptr: unset
        int64_t pause2Ms;
        bool noticed;
    } cases[] = {
        {nullptr, 1978, false}, {"100", 1978, false}, {"50", 989, false},  {"0", 0, false},
        {"101", 1978, true},    {"-5", 1978, true},   {"50%", 1978, true}, {"", 1978, false},
    };
    fake.Install();
    for (const auto& c : cases) {
        const std::string shown = c.setting ? c.setting : "unset";
        if (c.setting) {
            setenv("KESTREL_PAUSES", c.setting, 1);
        } else {
            unsetenv("KESTREL_PAUSES");
        }
        std::filesystem::remove(dir / "PORTCO.ERR");
        TakePauseSetting();
        const int64_t before = fake.clock.MonotonicMs();
        Pause(2);
        EXPECT_EQ(fake.clock.MonotonicMs() - before, c.pause2Ms) << shown;
        EXPECT_EQ(ReadFile("PORTCO.ERR").find("KESTREL_PAUSES=" + shown + " is no whole percentage") !=
                      std::string::npos,
                  c.noticed)
            << shown << ": " << ReadFile("PORTCO.ERR");
    }
    unsetenv("KESTREL_PAUSES");
}

TEST(SelectDropFileKind, ByTheEndOfThePath) {
    const std::pair<const char*, int> cases[] = {
        {"C:\\PCB\\PCBOARD.SYS", 1},
        {"USERS.SYS", 2},
        {"/BBS/DOOR.SYS", 3},
        {"MYDOOR.SYS", 3},
        {"CALLINFO.BBS", 4},
        {"CHAIN.TXT", 5},
        {"DORINFO1.DEF", 6},
        {"/X/DORINFOA.DEF", 6},
        {"SFDOORS.DAT", 7},
        {"C:\\WC\\USERINFO.DAT", 8},
        {"GTUSER.BBS", 9},
        {"TRIBBS.SYS", 10},
        {"DOOR.TXT", 0},
        {"", 0},
        {"/DORINFO/X/FOO.BAR.BAZ", 0},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(SelectDropFileKind(path), kind) << path;
}

TEST(NumericValue, LeadingNumberRounded) {
    const std::pair<const char*, long> cases[] = {{"5 ", 5},  {"12", 12}, {"  7x", 7}, {"x7", 0}, {"", 0},
                                                  {"-3", -3}, {"2.5", 2}, {"3.5", 4},  {"HO", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(NumericValue(text), value) << text;
}

struct SwitchCase {
    std::vector<std::string> arguments;
    int irq;
    int fossil;
    bool local;
};

TEST_F(StartupTest, CommandLineSwitches) {
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", kDoorSys);
    setenv("IRQ", "7", 1);
    const SwitchCase cases[] = {
        {{"kestrl.cfg"}, 0, 0, false},
        {{"kestrl.cfg", "/5", "FD"}, 5, 1, false},
        {{"kestrl.cfg", "/12"}, 12, 0, false},
        {{"kestrl.cfg", "/%IRQ%"}, 7, 0, false},
        {{"kestrl.cfg", "*%IRQ%"}, 7, 0, false},
        {{"kestrl.cfg", "local"}, 0, 0, true},
        {{"LOCAL"}, 0, 0, true},
        // Whole arguments only: letters inside a path select nothing.
        {{"/usr/local/bbs/KESTRL.CFG"}, 0, 0, false},
        {{"/bbs/fdoors/kestrl.cfg"}, 0, 0, false},
        {{"kestrl.cfg", "fd", "%IRQ%"}, 7, 1, false},
        {{"kestrl.cfg", "/3", "/9"}, 3, 0, false},
        {{"kestrl.cfg", "", "/%irq%", "Local"}, 7, 0, true},
    };
    for (const auto& c : cases) {
        ResetSession();
        Start(c.arguments);
        const SessionState& s = Session();
        EXPECT_EQ(s.IrqNumber, c.irq) << c.arguments[0];
        EXPECT_EQ(s.UseFossil, c.fossil) << c.arguments[0];
        EXPECT_EQ(s.StartedLocal, c.local) << c.arguments[0];
    }
}

// Paths with blanks, as a BBS passes them in one argument each.
TEST_F(StartupTest, PathsWithBlanksOpenTheirOwnFiles) {
    std::filesystem::create_directories(dir / "my doors");
    std::filesystem::create_directories(dir / "node 1");
    WriteFile("my doors/KESTRL.CFG", "/elsewhere/DOOR.SYS\r\nBlank BBS\r\nSam\r\nMarlowe\r\n");
    WriteFile("my", "a file the joined words would open\r\n");
    WriteFile("node 1/DOOR.SYS", kDoorSys);
    ASSERT_EQ(Start({(dir / "my doors/KESTRL.CFG").string(), "DROPFILE=" + (dir / "node 1/DOOR.SYS").string()}), -1)
        << ReadFile("PORTCO.ERR");
    EXPECT_EQ(Session().BbsName, "Blank BBS");
    EXPECT_EQ(Session().Caller.UserName, "JOHN Q PUBLIC");
}

TEST_F(StartupTest, RemoteRunFromDoorSys) {
    WriteConfig("%PCBDRIVE%/door.sys");
    WriteFile("DOOR.SYS", kDoorSys);
    setenv("PCBDRIVE", dir.c_str(), 1);
    EXPECT_EQ(Start({"kestrl.cfg"}), -1);
    const SessionState& s = Session();
    EXPECT_EQ(s.Caller.DropFilePath, dir.string() + "/DOOR.SYS");  // upper-cased, then the value as set
    EXPECT_EQ(s.BbsName, "Nightjar BBS");
    EXPECT_EQ(s.Caller.SysopName, "Sam Marlowe");
    EXPECT_EQ(s.DropFileKind, 3);
    EXPECT_EQ(s.Caller.UserName, "JOHN Q PUBLIC");
    EXPECT_EQ(s.Caller.FirstName, "JOHN");
    EXPECT_EQ(s.Caller.LocalMode, 0);
    EXPECT_EQ(s.Caller.ComPort, 1);
    EXPECT_EQ(s.CommandLine, "KESTRL.CFG");
    EXPECT_TRUE(fake.line.open);
    EXPECT_EQ(fake.line.lastUseFossil, 0);
    ASSERT_TRUE(s.ConfigurationFile);  // left open for the game
}

// Every %NAME% of configuration line 1 is an environment variable (NODE=
// on the command line gives %NODE%); DROPFILE= takes the place of line 1.
struct MarkerCase {
    const char* name;
    const char* line1;
    std::vector<std::string> arguments;
    const char* expected;  // after the test directory (upper-cased) when it starts with "/"
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class DropFileMarkers : public StartupTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(DropFileMarkers, Replaced) {
    setenv("SBBSNODE", "3", 1);
    setenv("PCBDRIVE", "pcb", 1);
    setenv("lowername", "low", 1);
    unsetenv("NODE");
    WriteConfig(dir.string() + GetParam().line1);
    Start(GetParam().arguments);
    const std::string expected = GetParam().expected;
    EXPECT_EQ(Session().Caller.DropFilePath, expected[0] == '/' ? ToUpper(dir.string()) + expected : expected);
    for (const char* name : {"SBBSNODE", "lowername"}) unsetenv(name);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DropFileMarkers,
    ::testing::Values(
        MarkerCase{"AnyVariable", "/node%SBBSNODE%/door.sys", {"kestrl.cfg"}, "/NODE3/DOOR.SYS"},
        MarkerCase{"EveryOccurrence", "/%SBBSNODE%/n%SBBSNODE%/door.sys", {"kestrl.cfg"}, "/3/N3/DOOR.SYS"},
        MarkerCase{"NamedMarkerInAnyCase", "/%pcbdrive%/pcboard.sys", {"kestrl.cfg"}, "/pcb/PCBOARD.SYS"},
        MarkerCase{"NameAsWritten", "/%lowername%/door.sys", {"kestrl.cfg"}, "/low/DOOR.SYS"},
        MarkerCase{"UnsetIsEmpty", "/n%NOSUCHVAR%/door.sys", {"kestrl.cfg"}, "/N/DOOR.SYS"},
        MarkerCase{"LonePercentStays", "/100%/a%b/door.sys", {"kestrl.cfg"}, "/100%/A%B/DOOR.SYS"},
        MarkerCase{"NodeFromTheCommandLine", "/node%NODE%/door.sys", {"kestrl.cfg", "NODE=4"}, "/NODE4/DOOR.SYS"},
        MarkerCase{"DropFileFromTheCommandLine",
                   "/ignored/door.sys",
                   {"kestrl.cfg", "node=7", "DROPFILE=%pcbdrive%/n%node%/Door.Sys"},
                   "pcb/N7/DOOR.SYS"}),
    [](const ::testing::TestParamInfo<MarkerCase>& param) { return std::string(param.param.name); });

// Several names that differ only in case: the one spelled as the BBS spells
// it, else the newest, is read and written back; the other is left alone.
struct SpellingCase {
    const char* name;
    const char* spelled;  // configuration line 1, after the directory
    bool upperIsNewer;    // DOOR.SYS changed after door.sys
    bool readsLower;      // door.sys is the one read and written
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class DropFileSpellingTest : public StartupTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(DropFileSpellingTest, OpensBbsFile) {
    std::string fresh = kDoorSys;
    fresh.replace(fresh.find("JOHN Q PUBLIC"), 13, "FRESH CALLER!");
    WriteFile("door.sys", fresh);
    WriteFile("DOOR.SYS", kDoorSys);
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(dir / "door.sys", GetParam().upperIsNewer ? now - std::chrono::hours(2) : now);
    std::filesystem::last_write_time(dir / "DOOR.SYS", GetParam().upperIsNewer ? now : now - std::chrono::hours(2));
    WriteConfig(dir.string() + GetParam().spelled);

    ASSERT_EQ(Start({"kestrl.cfg"}), -1);
    EXPECT_EQ(Session().Caller.UserName, GetParam().readsLower ? "FRESH CALLER!" : "JOHN Q PUBLIC");
    const std::string untouched = ReadFile(GetParam().readsLower ? "DOOR.SYS" : "door.sys");
    Session().Caller.MinutesLeft = 7;
    EXPECT_EQ(RunUntilEnd([] { EndSession("N"); }), 0);
    EXPECT_EQ(ReadFile(GetParam().readsLower ? "DOOR.SYS" : "door.sys"), untouched);
    EXPECT_NE(ReadFile(GetParam().readsLower ? "door.sys" : "DOOR.SYS"), GetParam().readsLower ? fresh : kDoorSys);
}

INSTANTIATE_TEST_SUITE_P(Names, DropFileSpellingTest,
                         ::testing::Values(SpellingCase{"SpelledLowerThoughOlder", "/door.sys", true, true},
                                           SpellingCase{"SpelledUpperThoughOlder", "/DOOR.SYS", false, false},
                                           SpellingCase{"NeitherSpelledLowerNewer", "/Door.Sys", false, true},
                                           SpellingCase{"NeitherSpelledUpperNewer", "/Door.Sys", true, false}),
                         [](const ::testing::TestParamInfo<SpellingCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(StartupTest, LocalRunValues) {
    EXPECT_EQ(Start({"LOCAL"}), -1);
    const SessionState& s = Session();
    EXPECT_EQ(s.Caller.MinutesLeft, 999);
    EXPECT_EQ(s.Caller.TimesOn, 1);
    EXPECT_EQ(s.Caller.ComPort, 1);
    EXPECT_EQ(s.Caller.NodeNumber, 1);
    EXPECT_EQ(s.Caller.ConnectBaud, "LOCAL");
    EXPECT_EQ(s.Caller.LockedBaud, "LOCAL");
    EXPECT_EQ(s.BbsName, "Local");
    EXPECT_EQ(s.Caller.UserName, "SysOp");
    EXPECT_EQ(s.Caller.FirstName, "SysOp");
    EXPECT_EQ(s.Caller.AnsiDetected, -1);
    EXPECT_EQ(s.Caller.AnsiGraphics, -1);
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
    EXPECT_EQ(s.Caller.LocalMode, 1);
    EXPECT_EQ(s.Caller.TimeOfCall, "13:05");
    EXPECT_EQ(s.Caller.CallStartMinute, 13 * 60 + 5);
    EXPECT_EQ(s.Caller.LastDateCalled, "122193");
    EXPECT_FALSE(fake.line.open);
    EXPECT_FALSE(s.ConfigurationFile);
}

TEST_F(StartupTest, LocalRunKeepsConfigOpen) {
    WriteConfig("/nowhere/DOOR.SYS", "0\r\n3\r\nBLT5\r\n");
    EXPECT_EQ(Start({"kestrl.cfg", "LOCAL"}), -1);
    ASSERT_TRUE(Session().ConfigurationFile);
    std::string line;
    Session().ConfigurationFile->ReadLine(line);
    EXPECT_EQ(line, "0");
}

TEST_F(StartupTest, ConfigurationPathKeepsItsCaseForOpening) {
    WriteFile("Kestrl.Cfg", std::string(dir.string() + "/Door.Sys\r\nB\r\nS\r\nM\r\n"));
    WriteFile("Door.Sys", kDoorSys);
    EXPECT_EQ(Start({"Kestrl.Cfg"}), -1);
    EXPECT_EQ(Session().DropFileKind, 3);
    EXPECT_EQ(Session().Caller.UserName, "JOHN Q PUBLIC");
}

TEST_F(StartupTest, UserinfoReadsDoorSysBesideItFirst) {
    WriteConfig(dir.string() + "/USERINFO.DAT");
    WriteFile("DOOR.SYS", kDoorSys);
    WriteFile("USERINFO.DAT", "MARY ANN\r\n9600\r\n\r\nY\r\nN\r\n10:30\r\n\r\n45\r\n");
    EXPECT_EQ(Start({"kestrl.cfg"}), -1);
    const SessionState& s = Session();
    EXPECT_EQ(s.DropFileKind, 8);
    EXPECT_EQ(s.Caller.DropFilePath, ToUpper(dir.string()) + "/USERINFO.DAT");
    EXPECT_EQ(s.Caller.UserName, "MARY ANN");
    EXPECT_EQ(s.Caller.FirstName, "MARY");
    EXPECT_EQ(s.Caller.MinutesLeft, 45);
    EXPECT_EQ(s.Caller.TimeOfCall, "10:30");
    EXPECT_EQ(s.Caller.SecurityLevel, 110);  // from DOOR.SYS
}

TEST_F(StartupTest, UserinfoWithoutDoorSysFailsAtStage30) {
    WriteConfig(dir.string() + "/USERINFO.DAT");
    WriteFile("USERINFO.DAT", "MARY\r\n");
    EXPECT_EQ(Start({"kestrl.cfg"}), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("ERROR #  53  in Line 30 "), std::string::npos);
}

TEST_F(StartupTest, UnknownDropFileName) {
    WriteConfig("C:\\BBS\\DOOR.TXT");
    EXPECT_EQ(Start({"kestrl.cfg"}), 1);
    bool found = false;
    for (int row = 1; row <= 25; ++row) {
        found |= ScreenRow(row).find("Configuration error!  You must specify the path to one of the following:") == 0;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(ReadFile("PORTCO.ERR"), "");
    // The BBS's log learns which file it was.
    EXPECT_EQ(fake.errors.text,
              "Kestrel Golf: the drop file C:\\BBS\\DOOR.TXT (line 1 of kestrl.cfg) "
              "is of no kind the door reads\n");
}

// The sysop looks for the path he wrote, not an upper-cased one.
TEST_F(StartupTest, AMissingDropFileIsNamedAsWritten) {
    WriteConfig(dir.string() + "/node1/door.sys");
    EXPECT_EQ(Start({"kestrl.cfg"}), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR")
                  .find("opening the drop file " + dir.string() + "/node1/door.sys failed: No such file or directory"),
              std::string::npos)
        << ReadFile("PORTCO.ERR");
}

TEST_F(StartupTest, NoConfigurationOnTheCommandLine) {
    EXPECT_EQ(Start({}), 1);
    EXPECT_EQ(ScreenRow(20, 20, 60), "No Configuration file has been specified!");
    EXPECT_EQ(fake.errors.text,
              "Kestrel Golf: no configuration file was given; kestrel-golf --help shows how to start it\n");
}

TEST_F(StartupTest, MissingConfigurationIsAFileNotFoundError) {
    EXPECT_EQ(Start({"nosuch.cfg"}), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("Portico: ERROR #  53  in Line 0  ON 12-21-1993 AT 13:05:"),
              std::string::npos);
}

TEST_F(StartupTest, ShortConfigurationIsAnInputPastEndError) {
    WriteFile("kestrl.cfg", "DOOR.SYS\r\nBBS\r\n");
    EXPECT_EQ(Start({"kestrl.cfg"}), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("ERROR #  62 "), std::string::npos);
    // Which file, which line, and what the sysop must put there.
    EXPECT_NE(ReadFile("PORTCO.ERR")
                  .find("\r\nKestrel Golf: reading kestrl.cfg line 3 failed: the file ends after "
                        "line 2; lines 1 to 4 are the drop file, the BBS's name and the sysop's "
                        "first and last names\r\n"),
              std::string::npos)
        << ReadFile("PORTCO.ERR");
}

TEST_F(StartupTest, GtuserTakesPortAndNodeFromTheConfiguration) {
    WriteConfig("GTUSER.BBS", "0\r\n");
    Start({"kestrl.cfg"});
    EXPECT_EQ(Session().Caller.ComPort, 1);
    EXPECT_EQ(Session().Caller.NodeNumber, 1);
    EXPECT_EQ(Session().Caller.ComPortText, "0");
}

TEST_F(StartupTest, FossilWithoutAnAnswerEndsWithTheMessage) {
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", kDoorSys);
    fake.line.fossilAnswer = 0;
    EXPECT_EQ(Start({"kestrl.cfg", "FD"}), 0);
    EXPECT_NE(ScreenRow(10).find("Fossil driver not initialized!"), std::string::npos);
    EXPECT_NE(ReadFile("DOOR.SYS"), "");  // EndSession "Y" wrote it back
}

TEST_F(StartupTest, DetectAnsiSeesTheCursorReport) {
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", kDoorSys);
    Start({"kestrl.cfg"});
    Session().Caller.AnsiDetected = 0;
    fake.line.Take();
    fake.line.Send("\x1b[1;1R", 300);
    DetectAnsi();
    EXPECT_EQ(fake.line.Take(), " \x1b[6n");
    EXPECT_EQ(Session().Caller.AnsiDetected, -1);
}

// The game clears the screen before it asks about ANSI, so that clear goes
// out as a form feed, which xterm-class terminals do not take as a clear: a
// caller found to be ANSI gets the ANSI clear (white on black, erase, home)
// after the question. A caller cleared in ANSI already, or refused as plain,
// gets no second clear.
struct FirstClearCase {
    const char* name;
    bool clearedInAnsi;  // the drop file said ANSI before the first clear
    const char* answer;  // the terminal's answer, "" for none
    const char* graphics;
    std::string sent;  // after the first clear
    bool clearsAgain;
    char statusLetter;  // the status row's ANSI letter once the question is answered
};

void PrintTo(const FirstClearCase& c, std::ostream* out) { *out << c.name; }

class FirstClear : public StartupTest, public ::testing::WithParamInterface<FirstClearCase> {};

TEST_P(FirstClear, IsAnsiOnceKnown) {
    const FirstClearCase& c = GetParam();
    std::string doorSys = kDoorSys;
    doorSys.replace(doorSys.find("\r\nGR\r\n"), 6, std::string("\r\n") + c.graphics + "\r\n");
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", doorSys);
    Start({"kestrl.cfg"});
    Session().Caller.AnsiDetected = c.clearedInAnsi ? -1 : 0;
    Session().Caller.AnsiGraphics = -1;
    fake.line.Take();
    ClearScreen(0);
    EXPECT_EQ(fake.line.Take(), c.clearedInAnsi ? "\x1b[1;37;40m\x1b[2J\x1b[H" : "\x0c");
    if (*c.answer) fake.line.Send(c.answer, 300);
    RunUntilEnd([] { DetectAnsi(); });
    const std::string sent = fake.line.Take();
    EXPECT_EQ(sent.substr(0, c.sent.size()), c.sent);
    EXPECT_EQ(sent.find("\x1b[2J") != std::string::npos, c.clearsAgain) << sent;
    EXPECT_EQ(ScreenRow(25, 1, 1), std::string(1, c.statusLetter));
}

INSTANTIATE_TEST_SUITE_P(
    Callers, FirstClear,
    ::testing::Values(
        FirstClearCase{"Answered", false, "\x1b[1;1R", "GR", " \x1b[6n\x1b[1;37;40m\x1b[2J\x1b[H", true, 'G'},
        FirstClearCase{"SilentAnsiByDropFile", false, "", "GR", " \x1b[6n\x1b[1;37;40m\x1b[2J\x1b[H", true, 'G'},
        FirstClearCase{"ClearedInAnsi", true, "\x1b[1;1R", "GR", " \x1b[6n", false, 'G'},
        FirstClearCase{"PlainRefused", false, "", "NG", " \x1b[6n\r\n", false, 'A'}),
    [](const ::testing::TestParamInfo<FirstClearCase>& param) { return std::string(param.param.name); });

// The wait ends as soon as the answer is complete, however it is split; an
// answer that never closes still counts after the full wait.
struct AnswerCase {
    const char* name;
    std::vector<std::pair<const char*, int64_t>> pieces;  // bytes, after ms since the previous piece
    int64_t waitedMs;
    int row;
    int column;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class DetectAnsiAnswer : public StartupTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DetectAnsiAnswer, EndsWhenTheAnswerIsIn) {
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", kDoorSys);
    Start({"kestrl.cfg"});
    Session().Caller.AnsiDetected = 0;
    for (const auto& [bytes, afterMs] : GetParam().pieces) fake.line.Send(bytes, afterMs);
    const int64_t before = fake.clock.MonotonicMs();
    DetectAnsi();
    EXPECT_EQ(fake.clock.MonotonicMs() - before, GetParam().waitedMs);
    EXPECT_EQ(Session().Caller.AnsiDetected, -1);
    EXPECT_EQ(fake.line.HasReadyByte(), false);  // nothing of the answer is left to be typed
}

TEST_P(DetectAnsiAnswer, ReadsTheReportedPosition) {
    for (const auto& [bytes, afterMs] : GetParam().pieces) fake.line.Send(bytes, afterMs);
    fake.Install();
    const CursorAnswer answer = AwaitCursorAnswer(1978);
    EXPECT_TRUE(answer.answered);
    ASSERT_EQ(answer.complete, GetParam().row != 0);
    if (!answer.complete) return;
    EXPECT_EQ(answer.row, GetParam().row);
    EXPECT_EQ(answer.column, GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DetectAnsiAnswer,
    ::testing::Values(AnswerCase{"Whole", {{"\x1b[1;1R", 300}}, 300, 1, 1},
                      AnswerCase{"SplitAcrossReads", {{"\x1b[", 100}, {"12;4", 200}, {"0R", 600}}, 900, 12, 40},
                      AnswerCase{"NoiseBeforeIt", {{"xy\x1b[24;80R", 50}}, 50, 24, 80},
                      AnswerCase{"NeverCloses", {{"\x1b[12", 100}}, 1978, 0, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) { return std::string(param.param.name); });

// A caller who floods the line during the wait: every read finds another
// byte, and the flood takes a millisecond of the fake clock per 100 bytes.
// It dries up after a megabyte, or raises SIGTERM after raiseAfter bytes.
class EndlessFlood final : public CallerLine {
public:
    explicit EndlessFlood(FakeClock& clock, int64_t raiseAfter = -1) : clock_(clock), raiseAfter_(raiseAfter) {}
    void ComOpen(const ComOpenOptions&, int16_t&) override {}
    void ComClose() override {}
    void ComPurgeInput() override {}
    int ComCharReady() override { return taken < kDriesUpAfter ? 1 : 0; }
    int ComReadChar() override {
        if (!ComCharReady()) return 0;
        if (++taken % 100 == 0) clock_.Advance(1);
        if (taken == raiseAfter_) raise(SIGTERM);
        return 'x';
    }
    int ComCarrierLost() override { return 0; }
    bool ComSend(std::string_view) override { return true; }
    int Fd() const override { return -1; }

    static constexpr int64_t kDriesUpAfter = 1 << 20;
    int64_t taken = 0;

private:
    FakeClock& clock_;
    int64_t raiseAfter_;
};

TEST_F(StartupTest, CursorWaitEndsInAFlood) {
    EndlessFlood flood(fake.clock);
    NoWait flooded;  // a poll() returns at once while the flood lasts
    fake.services.line = &flood;
    fake.services.waiter = &flooded;
    fake.Install();
    const int64_t before = fake.clock.MonotonicMs();
    const CursorAnswer answer = AwaitCursorAnswer(1978);
    EXPECT_FALSE(answer.answered);
    EXPECT_LT(flood.taken, 64 * 1024);
    EXPECT_LE(fake.clock.MonotonicMs() - before, 1978);
}

TEST_F(StartupTest, CursorWaitHearsSigtermInAFlood) {
    SignalScope signals;
    EndlessFlood flood(fake.clock, 1000);
    NoWait flooded;
    fake.services.line = &flood;
    fake.services.waiter = &flooded;
    fake.Install();
    AwaitCursorAnswer(1978);
    EXPECT_TRUE(HangupSignalled());
    EXPECT_LT(flood.taken, 2000);  // heard within a few hundred bytes
}

TEST_F(StartupTest, DetectAnsiWithoutAnswerTrustsTheDropFilesGraphicsFlag) {
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", kDoorSys);  // "GR": the caller has ANSI graphics
    Start({"kestrl.cfg"});
    Session().Caller.AnsiDetected = 0;
    Session().Caller.AnsiGraphics = -1;  // as the game sets it, whatever the drop file said
    const int64_t before = fake.clock.MonotonicMs();
    EXPECT_EQ(RunUntilEnd([] { DetectAnsi(); }), -1);
    EXPECT_EQ(Session().Caller.AnsiDetected, -1);
    EXPECT_GE(fake.clock.MonotonicMs() - before, 1970);  // Pause 2 is 36 ticks
}

TEST_F(StartupTest, NoAnsiAnswerOrFlagEnds) {
    std::string plainDoorSys = kDoorSys;
    plainDoorSys.replace(plainDoorSys.find("\r\nGR\r\n"), 6, "\r\nNG\r\n");
    WriteConfig(dir.string() + "/DOOR.SYS");
    WriteFile("DOOR.SYS", plainDoorSys);
    Start({"kestrl.cfg"});
    Session().Caller.AnsiGraphics = -1;
    WriteFile("DOOR.SYS", "");
    fake.line.Take();
    EXPECT_EQ(RunUntilEnd([] { DetectAnsi(); }), 0);
    const std::string sent = fake.line.Take();
    const size_t message = sent.find("\r\nSorry, this game needs an ANSI terminal.");
    ASSERT_NE(message, std::string::npos) << sent;
    EXPECT_EQ(sent.find("\x1b[", message), std::string::npos) << "plain text only: " << sent;
    EXPECT_EQ(ReadFile("DOOR.SYS").substr(0, 7), "COM1:\r\n");  // the normal end wrote it back
}

}  // namespace
}  // namespace kestrel::testing
