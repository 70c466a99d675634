// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_file_kinds.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"

namespace kestrel::testing {
namespace {

struct ReadCase {
    const char* name;
    std::map<int, std::string> changes;
    std::string lineEnd;
    int16_t useFossil;
    std::function<void(const CallerRecord&)> check;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class Door32Read : public DropFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Door32Read, Fields) {
    const ReadCase& c = GetParam();
    Session().UseFossil = c.useFossil;
    std::string text;
    for (const std::string& line : With(Door32TelnetLines(), c.changes)) text += line + c.lineEnd;
    UseDropFile("door32.sys", text);
    ReadDoor32Sys(Session().Caller, Session().UseFossil);
    c.check(Session().Caller);
    // Read only: the file is as the BBS wrote it.
    EXPECT_EQ(ReadFile("door32.sys"), text);
}

const ReadCase kReadCases[] = {
    {"TelnetSocket",
     {},
     "\r\n",
     0,
     [](const CallerRecord& s) {
         EXPECT_EQ(s.CommType, 2);
         EXPECT_EQ(s.CommHandle, 7);
         EXPECT_EQ(s.ConnectBaud, "38400");
         EXPECT_EQ(s.LockedBaud, "38400");
         EXPECT_EQ(s.ComPort, 1);
         EXPECT_EQ(s.UserRecordNumber, 12);
         EXPECT_EQ(s.UserName, "John Doe");
         EXPECT_EQ(s.Alias, "Johnny");
         EXPECT_EQ(s.SecurityLevel, 30);
         EXPECT_EQ(s.MinutesLeft, 45);
         EXPECT_EQ(s.AnsiGraphics, -1);
         EXPECT_FALSE(s.DropFileSaysUtf8);
         EXPECT_EQ(s.NodeNumber, 3);
         EXPECT_EQ(s.LocalScreenOn, -1);
         EXPECT_EQ(s.TimeOfCall, "13:05");
         EXPECT_EQ(s.CallStartMinute, 785);
     }},
    {"LineFeedsOnlyAsANativeProgramGetsThem",
     {},
     "\n",
     0,
     [](const CallerRecord& s) {
         EXPECT_EQ(s.CommHandle, 7);
         EXPECT_EQ(s.NodeNumber, 3);
     }},
    {"SerialDescriptor",
     {{1, "1"}, {2, "4"}},
     "\r\n",
     0,
     [](const CallerRecord& s) {
         EXPECT_EQ(s.CommType, 1);
         EXPECT_EQ(s.CommHandle, 4);
         EXPECT_EQ(s.ConnectBaud, "38400");
     }},
    {"LocalIsALocalSession",
     {{1, "0"}, {2, "0"}},
     "\r\n",
     0,
     [](const CallerRecord& s) {
         EXPECT_EQ(s.CommType, 0);
         EXPECT_EQ(s.ConnectBaud, "LOCAL");
         EXPECT_EQ(s.ComPort, 0);
     }},
    {"LocalWithFdIsTheCallerOnStandardIo",
     {{1, "0"}, {2, "-1"}},
     "\r\n",
     1,
     [](const CallerRecord& s) {
         EXPECT_EQ(s.CommType, 0);
         EXPECT_EQ(s.CommHandle, -1);
         EXPECT_EQ(s.ConnectBaud, "38400");
     }},
    {"AsciiEmulationIsNoAnsi", {{10, "0"}}, "\r\n", 0, [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, 0); }},
    {"RipFallsBackToAnsi", {{10, "3"}}, "\r\n", 0, [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, -1); }},
    {"AnsiInWordsAsMaximusWritesIt",
     {{10, "ANSI"}},
     "\n",
     0,
     [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, -1); }},
    {"AsciiInWordsIsNoAnsi", {{10, "ASCII"}}, "\r\n", 0, [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, 0); }},
    {"Utf8InWords",
     {{10, "utf-8"}},
     "\r\n",
     0,
     [](const CallerRecord& s) {
         EXPECT_TRUE(s.DropFileSaysUtf8);
         EXPECT_EQ(s.AnsiGraphics, -1);
     }},
    {"BlanksAroundLinesAreTrimmed",
     {{2, "  7  "}, {7, " Johnny "}},
     "\r\n",
     0,
     [](const CallerRecord& s) {
         EXPECT_EQ(s.CommHandle, 7);
         EXPECT_EQ(s.Alias, "Johnny");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, Door32Read, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

TEST_F(DropFileTest, Door32ShortFileReadsEmptyLines) {
    UseDropFile("DOOR32.SYS", CrLfText({"2", "9", "19200", "BBS", "1", "Jane Roe"}));
    ReadDoor32Sys(Session().Caller, Session().UseFossil);
    EXPECT_EQ(Session().Caller.UserName, "Jane Roe");
    EXPECT_EQ(Session().Caller.Alias, "");
    EXPECT_EQ(Session().Caller.MinutesLeft, 0);
    EXPECT_EQ(Session().Caller.AnsiGraphics, 0);
    EXPECT_EQ(Session().Caller.NodeNumber, 0);
}

// The comm type decides what becomes of the caller's line: exactly 0, 1 or
// 2, nothing that merely begins like one. The handle, where it is used, is
// a whole number.
TEST_F(DropFileTest, Door32TakesOnlyAPlainCommTypeAndHandle) {
    const struct {
        int line;
        std::string text;
        int16_t useFossil;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {1, "abc", 0, "line 1 failed: the comm type \"abc\" is none of 0, 1 and 2"},
        {1, "\t2", 0, "line 1 failed: the comm type \"\\x092\" is none of 0, 1 and 2"},
        {1, "2abc", 0, "line 1 failed: the comm type \"2abc\" is none of 0, 1 and 2"},
        {1, "1.5", 0, "line 1 failed: the comm type \"1.5\" is none of 0, 1 and 2"},
        {1, " 2 ", 0, "line 1 failed: the comm type \" 2 \" is none of 0, 1 and 2"},
        {1, "0.6", 0, "line 1 failed: the comm type \"0.6\" is none of 0, 1 and 2"},
        {1, "0", 0, nullptr},
        {1, "1", 0, nullptr},
        {2, "abc", 0, "line 2 failed: the comm handle \"abc\" is no descriptor number"},
        {2, "1.5", 0, "line 2 failed: the comm handle \"1.5\" is no descriptor number"},
        {2, "7abc", 0, "line 2 failed: the comm handle \"7abc\" is no descriptor number"},
        {2, "-1", 1, nullptr},  // under FD nobody uses it
        {2, "abc", 1, nullptr},
    };
    for (const auto& c : cases) {
        ResetSession();
        Session().UseFossil = c.useFossil;
        std::filesystem::remove(dir / "PORTCO.ERR");
        UseDropFile("DOOR32.SYS", CrLfText(With(Door32TelnetLines(), {{c.line, c.text}})));
        const int status = RunUntilEnd([] { ReadDoor32Sys(Session().Caller, Session().UseFossil); });
        if (!c.refusal) {
            EXPECT_EQ(status, -1) << c.text << ErrorLog();
            continue;
        }
        EXPECT_EQ(status, 1) << c.text;
        const std::string log = ErrorLog();
        EXPECT_EQ(log.rfind(LoggedError(5, 32), 0), 0u) << log;
        EXPECT_NE(log.find(std::string("DOOR32.SYS ") + c.refusal), std::string::npos) << log;
    }
}

TEST(Door32Kind, SelectedByNameAndNeverWrittenBack) {
    for (const char* path : {"/BBS/NODE1/DOOR32.SYS", "DOOR32.SYS"}) {
        const DropFileKind* kind = DropFileKindForPath(path);
        ASSERT_NE(kind, nullptr) << path;
        EXPECT_EQ(kind->name, "DOOR32.SYS");
        EXPECT_EQ(kind->write, nullptr);
    }
    EXPECT_EQ(DropFileKindForPath("/BBS/DOOR.SYS")->name, "DOOR.SYS");
}

}  // namespace
}  // namespace kestrel::testing
