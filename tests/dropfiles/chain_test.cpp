// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"

namespace kestrel::testing {
namespace {

// ----------------------------------------------------------------- CHAIN.TXT

class ChainTest : public DropFileTest {
protected:
    void Read(const std::vector<std::string>& lines) {
        UseDropFile("CHAIN.TXT", CrLfText(lines));
        Session().Caller.AnsiGraphics = 0;
        ReadChainTxt(Session().Caller);
    }
};

TEST_F(ChainTest, CallerIsReadLineByLine) {
    Read(ChainLines());
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.UserRecordNumber, 12);
    EXPECT_EQ(s.Alias, "JD");
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.LastDateCalled, "12/20/93");
    EXPECT_EQ(s.ScreenLength, 24);
    EXPECT_EQ(s.SecurityLevel, 30);
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.MinutesLeft, 45);
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.ComPort, 2);
    EXPECT_EQ(s.TotalKUploaded, 100);
    EXPECT_EQ(s.TotalUploads, 3);
    EXPECT_EQ(s.TotalKDownloaded, 2048);
    EXPECT_EQ(s.TotalDownloads, 9);
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(s.NodeNumber, 1);
    EXPECT_EQ(s.TimeOfCall, "13:05");
    EXPECT_EQ(ReadFile("CHAIN.TXT"), CrLfText(ChainLines()));
}

TEST_F(ChainTest, LineEdgeCases) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        std::function<void(const CallerRecord&)> check;
    };
    const std::vector<Case> cases = {
        {"seconds to whole minutes", {{16, "3599"}}, [](const CallerRecord& s) { EXPECT_EQ(s.MinutesLeft, 59); }},
        {"KB is local", {{20, "KB"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); }},
        {"no ANSI leaves graphics alone", {{14, "0"}}, [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, 0); }},
        {"short file",
         {{29, ""}, {16, ""}, {3, ""}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.MinutesLeft, 0);
             EXPECT_EQ(s.UserName, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        Read(With(ChainLines(), c.changes));
        c.check(Session().Caller);
    }
}

// ---------------------------------------------------------------- GTUSER.BBS

// Security letter, first and last name, a field not used, the speed, the
// graphics, the last call, two allowances and the time of the call.
const std::string kGtuserLine = "A JOHN DOE X 2400 ANSI 12-20-93 60 45 0 12:55";

class GtuserTest : public DropFileTest {
protected:
    void Read(const std::string& line) {
        UseDropFile("GTUSER.BBS", line + "\r\n");
        Session().Caller.AnsiGraphics = 0;
        ReadGtuserBbs(Session().Caller);
    }
};

TEST_F(GtuserTest, CallerIsTakenFromTheFields) {
    Read(kGtuserLine);
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.SecurityLevel, 52);
    EXPECT_EQ(s.FirstName, "JOHN");
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.LastDateCalled, "12-20-93");
    EXPECT_EQ(s.TimeOfCall, "12:55");
    EXPECT_EQ(s.CallStartMinute, 775);
    EXPECT_EQ(s.MinutesLeft, 35);  // 45, less the 10 minutes since 12:55
    EXPECT_EQ(s.LocalScreenOn, -1);
}

TEST_F(GtuserTest, SecurityLetters) {
    const std::vector<std::pair<char, int>> cases = {{'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27},
                                                     {'a', 26}, {'z', 1},  {'#', 63}, {'\x80', 63}};
    for (const auto& [letter, level] : cases) {
        ResetSession();
        Read(std::string(1, letter) + kGtuserLine.substr(1));
        EXPECT_EQ(Session().Caller.SecurityLevel, level) << letter;
    }
}

TEST_F(GtuserTest, FieldVariants) {
    struct Case {
        const char* name;
        std::string line;
        std::function<void(const CallerRecord&)> check;
    };
    const std::vector<Case> cases = {
        {"locked rate and speed", "A JOHN DOE X 19200,2400 ANSI 12-20-93 60 45 0 12:55",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.LockedBaud, "19200");
             EXPECT_EQ(s.ConnectBaud, "2400");
         }},
        {"local", "A JOHN DOE X LOCAL ANSI 12-20-93 60 45 0 12:55",
         [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); }},
        {"local after a comma", "A JOHN DOE X 0,LOCAL ANSI 12-20-93 60 45 0 12:55",
         [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); }},
        {"no last name", "A JOHN ; X 2400 ANSI 12-20-93 60 45 0 12:55",
         [](const CallerRecord& s) { EXPECT_EQ(s.UserName, "JOHN  "); }},
        {"no ANSI", "A JOHN DOE X 2400 ansi 12-20-93 60 45 0 12:55",
         [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, 0); }},
        {"the seventh blank is looked for two places on", "A JOHN DOE X 2400 ANSI  12-20-93 60 45 0 12:55",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.LastDateCalled, "12-20-93");
             EXPECT_EQ(s.MinutesLeft, 35);
         }},
        {"smaller allowance first", "A JOHN DOE X 2400 ANSI 12-20-93 20 45 0 12:55",
         [](const CallerRecord& s) { EXPECT_EQ(s.MinutesLeft, 10); }},
        {"blanks around the line", "   A JOHN DOE X 2400 ANSI 12-20-93 60 45 0 12:55   ",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.SecurityLevel, 52);
             EXPECT_EQ(s.TimeOfCall, "12:55");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        Read(c.line);
        c.check(Session().Caller);
    }
}

TEST_F(GtuserTest, CallFromBeforeMidnightCountsAcrossIt) {
    fake.clock.Set(1993, 12, 22, 0, 10, 0);
    Read("A JOHN DOE X 2400 ANSI 12-20-93 60 45 0 23:55");
    EXPECT_EQ(Session().Caller.MinutesLeft, 30);  // 15 minutes since the call began
}

TEST_F(GtuserTest, LinesThatCannotBeTakenApartAreFatalAtStage45) {
    const struct {
        std::string line;
        int code;
        const char* detail;  // after "reading GTUSER.BBS failed: "
    } cases[] = {
        {"A JOHN DOE X 2400 ANSI 12-20-93 60 12:55", 5,
         "the caller's line has 8 of the nine blanks between its fields"},
        {"", 5, "the caller's line has 0 of the nine blanks between its fields"},
        {"AJOHNDOE", 5, "the caller's line has 0 of the nine blanks between its fields"},
        {"A JOHN DOE X 2400 ANSI 1 60", 5, "the caller's line has 7 of the nine blanks between its fields"},
        {"A JOHN DOE X 2400 ANSI 12-20-93 99999 45 0 12:55", 6, "the number \"99999\" is not within -32768 to 32767"},
    };
    for (const auto& [line, code, detail] : cases) {
        SCOPED_TRACE(line);
        ResetSession();
        std::filesystem::remove(dir / "PORTCO.ERR");
        UseDropFile("GTUSER.BBS", line + "\r\n");
        EXPECT_EQ(RunUntilEnd([] { ReadGtuserBbs(Session().Caller); }), 1);
        ExpectFatal(code, 45);
        EXPECT_NE(ErrorLog().find(std::string("Kestrel Golf: reading GTUSER.BBS failed: ") + detail + "\r\n"),
                  std::string::npos)
            << ErrorLog();
    }
}

}  // namespace
}  // namespace kestrel::testing
