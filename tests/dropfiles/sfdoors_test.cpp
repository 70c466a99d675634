// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"

namespace kestrel::testing {
namespace {

class SfdoorsTest : public DropFileTest {
protected:
    void Read(const std::vector<std::string>& lines) {
        UseDropFile("SFDOORS.DAT", CrLfText(lines));
        Session().Caller.AnsiDetected = 0;
        Session().Caller.AnsiGraphics = 0;
        ReadSfdoorsDat(Session().Caller);
    }
};

TEST_F(SfdoorsTest, CallerIsReadLineByLine) {
    Read(SfdoorsLines());
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.UserRecordNumber, 12);
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.Password, "SECRET");
    EXPECT_EQ(s.FirstName, "JOHN");
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_EQ(s.MinutesLeft, 45);
    EXPECT_EQ(s.AnsiDetected, -1);
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.SecurityLevel, 30);
    EXPECT_EQ(s.TotalUploads, 3);
    EXPECT_EQ(s.TotalDownloads, 9);
    EXPECT_EQ(s.TimeOfCall, "13:5");
    EXPECT_EQ(s.CallStartMinute, 13 * 60 + 5);  // from the clock, not from line 15
    EXPECT_EQ(s.ErrorCorrecting, -1);
    EXPECT_EQ(s.NodeNumber, 2);
    EXPECT_EQ(s.FilesDownloadedToday, 1);
    EXPECT_EQ(s.MaxDailyDownloadK, 1024);
    EXPECT_EQ(s.DailyDownloadK, 100);
    EXPECT_EQ(s.TotalKUploaded, 50);
    EXPECT_EQ(s.TotalKDownloaded, 300);
    EXPECT_EQ(s.HomePhone, "217-555-1212");
    EXPECT_EQ(s.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(s.LastDateCalled, "12-21-93");
    EXPECT_EQ(s.TimesOn, 1);
}

TEST_F(SfdoorsTest, LineEdgeCases) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        std::function<void(const CallerRecord&)> check;
        std::map<int, std::string> written;
    };
    const auto local = [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); };
    const std::vector<Case> cases = {
        {"speed 0 is local", {{5, "0"}}, local, {}},
        {"speed LOCAL has number 0", {{5, "LOCAL"}}, local, {{5, "0"}}},
        {"high speed stays", {{5, "115200"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "115200"); }, {}},
        {"midnight", {{15, "0"}}, [](const CallerRecord& s) { EXPECT_EQ(s.TimeOfCall, "0:0"); }, {}},
        {"half past nine", {{15, "34200"}}, [](const CallerRecord& s) { EXPECT_EQ(s.TimeOfCall, "9:30"); }, {}},
        {"five past ten", {{15, "36300"}}, [](const CallerRecord& s) { EXPECT_EQ(s.TimeOfCall, "10:5"); }, {}},
        {"ansi in small letters", {{10, "true"}}, [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, -1); }, {}},
        {"no ansi", {{10, "FALSE"}}, [](const CallerRecord& s) { EXPECT_EQ(s.AnsiDetected, 0); }, {}},
        {"error correcting in any case",
         {{21, "True"}},
         [](const CallerRecord& s) { EXPECT_EQ(s.ErrorCorrecting, -1); },
         {{21, "TRUE"}}},
        {"no error correction",
         {{21, "NO"}},
         [](const CallerRecord& s) { EXPECT_EQ(s.ErrorCorrecting, 0); },
         {{21, "FALSE"}}},
        {"kept numbers as numbers",
         {{8, " 1024 K"}, {14, "7.5"}},
         [](const CallerRecord&) {},
         {{8, "1024"}, {14, "8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        const auto lines = With(SfdoorsLines(), c.changes);
        Read(lines);
        c.check(Session().Caller);
        Session().Caller.MinutesRemaining = 45;
        WriteSfdoorsDat(Session().Caller);
        EXPECT_EQ(SplitCrLf(ReadFile("SFDOORS.DAT")), With(lines, c.written));
    }
}

TEST_F(SfdoorsTest, EmptyLastLineIsLeftOut) {
    auto lines = SfdoorsLines();
    lines.pop_back();
    Read(lines);
    Session().Caller.MinutesRemaining = 45;
    WriteSfdoorsDat(Session().Caller);
    EXPECT_EQ(SplitCrLf(ReadFile("SFDOORS.DAT")), lines);
}

}  // namespace
}  // namespace kestrel::testing
