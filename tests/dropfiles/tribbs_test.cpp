// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"

namespace kestrel::testing {
namespace {

class TribbsTest : public DropFileTest {
protected:
    void Read(const std::vector<std::string>& lines) {
        UseDropFile("TRIBBS.SYS", CrLfText(lines));
        ReadTribbsSys(Session().Caller);
    }
    std::vector<std::string> WrittenBack() {
        Session().Caller.MinutesRemaining = 45;
        WriteTribbsSys(Session().Caller);
        return SplitCrLf(ReadFile("TRIBBS.SYS"));
    }
};

TEST_F(TribbsTest, CallerIsReadLineByLine) {
    Read(TribbsLines());
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.UserRecordNumber, 12);
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.FirstName, "JOHN");
    EXPECT_EQ(s.Password, "SECRET");
    EXPECT_EQ(s.SecurityLevel, 30);
    EXPECT_EQ(s.ExpertMode, "N");
    EXPECT_EQ(s.AnsiDetected, -1);
    EXPECT_EQ(s.MinutesLeft, 45);
    EXPECT_EQ(s.HomePhone, "217-555-1212");
    EXPECT_EQ(s.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.Birthday, "01/01/70");
    EXPECT_EQ(s.NodeNumber, 2);
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.LockedBaud, "19200");
    EXPECT_EQ(s.ErrorCorrecting, -1);
    EXPECT_EQ(s.SysopName, "SYSOP NAME");
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(s.TimeOfCall, "13:05");
    EXPECT_EQ(s.CallStartMinute, 785);
    EXPECT_EQ(s.TimesOn, 1);
    EXPECT_EQ(s.LastDateCalled, "01-01-80");
}

TEST_F(TribbsTest, LinesKeepTheirBlanksUnlessTheFieldDropsThem) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        std::function<void(const CallerRecord&)> check;
        std::map<int, std::string> written;
    };
    const std::vector<Case> cases = {
        {"local speed and rate",
         {{13, "0"}, {14, "0"}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.LockedBaud, "LOCAL");
         },
         {}},
        {"rate 0 copies the speed",
         {{14, "0"}},
         [](const CallerRecord& s) { EXPECT_EQ(s.LockedBaud, "2400"); },
         {{14, "2400"}}},
        {"ansi with a trailing blank",
         {{6, "Y "}},
         [](const CallerRecord& s) { EXPECT_EQ(s.AnsiDetected, -1); },
         {{6, "Y"}}},
        {"speed 0 with a trailing blank is not local",
         {{13, "0 "}},
         [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "0 "); },
         {}},
        {"one-word name", {{2, "SYSOP"}}, [](const CallerRecord& s) { EXPECT_EQ(s.FirstName, ""); }, {}},
        {"name with blanks around it",
         {{2, " JOHN DOE "}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.UserName, " JOHN DOE ");
             EXPECT_EQ(s.FirstName, "");
         },
         {}},
        {"texts keep their blanks", {{3, " pw "}, {9, "TOWN  "}}, [](const CallerRecord&) {}, {}},
        {"trimmed fields",
         {{5, " Y "}, {16, " y "}, {18, " SYSOP "}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ExpertMode, "Y");
             EXPECT_EQ(s.ErrorCorrecting, 0);
             EXPECT_EQ(s.SysopName, "SYSOP");
         },
         {{5, "Y"}, {16, "N"}, {18, "SYSOP"}}},
        {"numbers after blanks",
         {{1, "  12"}, {4, " 30 "}},
         [](const CallerRecord& s) { EXPECT_EQ(s.SecurityLevel, 30); },
         {{1, "12"}, {4, "30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        const auto lines = With(TribbsLines(), c.changes);
        Read(lines);
        c.check(Session().Caller);
        EXPECT_EQ(WrittenBack(), With(lines, c.written));
    }
}

TEST_F(TribbsTest, ReaderAndWriterNeedOnlyTheCallerRecord) {
    WriteFile("TRIBBS.SYS", CrLfText(TribbsLines()));
    CallerRecord caller;
    caller.DropFilePath = "TRIBBS.SYS";
    ReadTribbsSys(caller);
    EXPECT_EQ(caller.UserName, "JOHN DOE");
    EXPECT_EQ(caller.NodeNumber, 2);
    EXPECT_EQ(Session().Caller.UserName, "");  // the session's record is left alone
    // Emptied first, so that what comes back can only be the record's.
    WriteFile("TRIBBS.SYS", "");
    caller.MinutesRemaining = 45;
    WriteTribbsSys(caller);
    EXPECT_EQ(SplitCrLf(ReadFile("TRIBBS.SYS")), TribbsLines());
}

TEST_F(TribbsTest, ShortFileReadsEmptyLines) {
    Read({"12", "JOHN DOE"});
    EXPECT_EQ(Session().Caller.ConnectBaud, "");
    EXPECT_EQ(Session().Caller.SysopName, "");
    EXPECT_EQ(WrittenBack().size(), 18u);
}

}  // namespace
}  // namespace kestrel::testing
