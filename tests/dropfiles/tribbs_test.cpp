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
    const SessionState& s = Session();
    EXPECT_EQ(s.Caller.UserRecordNumber, 12);
    EXPECT_EQ(s.Caller.UserName, "JOHN DOE");
    EXPECT_EQ(s.Caller.FirstName, "JOHN");
    EXPECT_EQ(s.Caller.Password, "SECRET");
    EXPECT_EQ(s.Caller.SecurityLevel, 30);
    EXPECT_EQ(s.Caller.ExpertMode, "N");
    EXPECT_EQ(s.Caller.AnsiDetected, -1);
    EXPECT_EQ(s.Caller.MinutesLeft, 45);
    EXPECT_EQ(s.Caller.HomePhone, "217-555-1212");
    EXPECT_EQ(s.Caller.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.Caller.Birthday, "01/01/70");
    EXPECT_EQ(s.Caller.NodeNumber, 2);
    EXPECT_EQ(s.Caller.ComPort, 1);
    EXPECT_EQ(s.Caller.ConnectBaud, "2400");
    EXPECT_EQ(s.Caller.LockedBaud, "19200");
    EXPECT_EQ(s.Caller.ErrorCorrecting, -1);
    EXPECT_EQ(s.Caller.SysopName, "SYSOP NAME");
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
    EXPECT_EQ(s.Caller.TimeOfCall, "13:05");
    EXPECT_EQ(s.Caller.CallStartMinute, 785);
    EXPECT_EQ(s.Caller.TimesOn, 1);
    EXPECT_EQ(s.Caller.LastDateCalled, "01-01-80");
}

TEST_F(TribbsTest, LinesKeepTheirBlanksUnlessTheFieldDropsThem) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        std::function<void(const SessionState&)> check;
        std::map<int, std::string> written;
    };
    const std::vector<Case> cases = {
        {"local speed and rate",
         {{13, "0"}, {14, "0"}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.Caller.LockedBaud, "LOCAL");
         },
         {}},
        {"rate 0 copies the speed",
         {{14, "0"}},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.LockedBaud, "2400"); },
         {{14, "2400"}}},
        {"ansi with a trailing blank",
         {{6, "Y "}},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.AnsiDetected, -1); },
         {{6, "Y"}}},
        {"speed 0 with a trailing blank is not local",
         {{13, "0 "}},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.ConnectBaud, "0 "); },
         {}},
        {"one-word name", {{2, "SYSOP"}}, [](const SessionState& s) { EXPECT_EQ(s.Caller.FirstName, ""); }, {}},
        {"name with blanks around it",
         {{2, " JOHN DOE "}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.UserName, " JOHN DOE ");
             EXPECT_EQ(s.Caller.FirstName, "");
         },
         {}},
        {"texts keep their blanks", {{3, " pw "}, {9, "TOWN  "}}, [](const SessionState&) {}, {}},
        {"trimmed fields",
         {{5, " Y "}, {16, " y "}, {18, " SYSOP "}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.ExpertMode, "Y");
             EXPECT_EQ(s.Caller.ErrorCorrecting, 0);
             EXPECT_EQ(s.Caller.SysopName, "SYSOP");
         },
         {{5, "Y"}, {16, "N"}, {18, "SYSOP"}}},
        {"numbers after blanks",
         {{1, "  12"}, {4, " 30 "}},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.SecurityLevel, 30); },
         {{1, "12"}, {4, "30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        const auto lines = With(TribbsLines(), c.changes);
        Read(lines);
        c.check(Session());
        EXPECT_EQ(WrittenBack(), With(lines, c.written));
    }
}

TEST_F(TribbsTest, ShortFileReadsEmptyLines) {
    Read({"12", "JOHN DOE"});
    EXPECT_EQ(Session().Caller.ConnectBaud, "");
    EXPECT_EQ(Session().Caller.SysopName, "");
    EXPECT_EQ(WrittenBack().size(), 18u);
}

}  // namespace
}  // namespace kestrel::testing
