// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "door/core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"

namespace kestrel::testing {
namespace {

std::vector<std::string> CallerLines() {
    return {
        "12",               // 1 record
        "JOHN DOE",         // 2
        "SECRET",           // 3
        "JOHN",             // 4 first name
        "2400",             // 5 speed
        "1",                // 6 port
        "45",               // 7 minutes left
        "1024",             // 8
        "C:\\BBS\\GFILES",  // 9
        "TRUE",             // 10 ANSI
        "30",               // 11 security
        "3",                // 12
        "9",                // 13
        "0",                // 14
        "47100",            // 15 call began, seconds since midnight
        "60",               // 16
        "FALSE",            // 17
        "FALSE",            // 18
        "FALSE",            // 19
        "0",                // 20
        "TRUE",             // 21 error correcting
        "FALSE",            // 22
        "0",                // 23
        "2",                // 24 node
        "0",                // 25
        "1",                // 26
        "1024",             // 27
        "100",              // 28
        "50",               // 29
        "300",              // 30
        "217-555-1212",     // 31
        "SPRINGFIELD, IL",  // 32
        "19200",            // 33
    };
}

class SfdoorsTest : public DropFileTest {
protected:
    void Read(const std::vector<std::string>& lines) {
        UseDropFile("SFDOORS.DAT", CrLfText(lines));
        Session().AnsiDetected = 0;
        Session().AnsiGraphics = 0;
        ReadSfdoorsDat();
    }
};

TEST_F(SfdoorsTest, CallerIsReadLineByLine) {
    Read(CallerLines());
    const SessionState& s = Session();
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

TEST_F(SfdoorsTest, WriteBackChangesOnlyTheMinutes) {
    Read(CallerLines());
    Session().MinutesRemaining = 40;
    WriteSfdoorsDat();
    EXPECT_EQ(ReadFile("SFDOORS.DAT"), CrLfText(With(CallerLines(), {{7, "40"}})));
}

TEST_F(SfdoorsTest, LineEdgeCases) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        std::function<void(const SessionState&)> check;
        std::map<int, std::string> written;
    };
    const auto local = [](const SessionState& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); };
    const std::vector<Case> cases = {
        {"speed 0 is local", {{5, "0"}}, local, {}},
        {"speed LOCAL has number 0", {{5, "LOCAL"}}, local, {{5, "0"}}},
        {"high speed stays", {{5, "115200"}}, [](const SessionState& s) { EXPECT_EQ(s.ConnectBaud, "115200"); }, {}},
        {"midnight", {{15, "0"}}, [](const SessionState& s) { EXPECT_EQ(s.TimeOfCall, "0:0"); }, {}},
        {"half past nine", {{15, "34200"}}, [](const SessionState& s) { EXPECT_EQ(s.TimeOfCall, "9:30"); }, {}},
        {"five past ten", {{15, "36300"}}, [](const SessionState& s) { EXPECT_EQ(s.TimeOfCall, "10:5"); }, {}},
        {"ansi in small letters", {{10, "true"}}, [](const SessionState& s) { EXPECT_EQ(s.AnsiGraphics, -1); }, {}},
        {"no ansi", {{10, "FALSE"}}, [](const SessionState& s) { EXPECT_EQ(s.AnsiDetected, 0); }, {}},
        {"error correcting in any case", {{21, "True"}}, [](const SessionState& s) { EXPECT_EQ(s.ErrorCorrecting, -1); },
         {{21, "TRUE"}}},
        {"no error correction", {{21, "NO"}}, [](const SessionState& s) { EXPECT_EQ(s.ErrorCorrecting, 0); },
         {{21, "FALSE"}}},
        {"kept numbers as numbers", {{8, " 1024 K"}, {14, "7.5"}}, [](const SessionState&) {},
         {{8, "1024"}, {14, "8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        const auto lines = With(CallerLines(), c.changes);
        Read(lines);
        c.check(Session());
        Session().MinutesRemaining = 45;
        WriteSfdoorsDat();
        EXPECT_EQ(SplitCrLf(ReadFile("SFDOORS.DAT")), With(lines, c.written));
    }
}

TEST_F(SfdoorsTest, EmptyLastLineIsLeftOut) {
    auto lines = CallerLines();
    lines.pop_back();
    Read(lines);
    Session().MinutesRemaining = 45;
    WriteSfdoorsDat();
    EXPECT_EQ(SplitCrLf(ReadFile("SFDOORS.DAT")), lines);
}

TEST_F(SfdoorsTest, BadFilesEndWithTheErrorAtStage120) {
    const std::vector<std::pair<std::map<int, std::string>, int>> cases = {
        {{{1, "40000"}}, 6}, {{{11, "3000000000"}}, 6}, {{{14, "99999"}}, 6}, {{{15, "-3000000000"}}, 6}};
    for (const auto& [changes, code] : cases) {
        ResetSession();
        std::filesystem::remove(dir / "PORTCO.ERR");
        const std::string text = CrLfText(With(CallerLines(), changes));
        UseDropFile("SFDOORS.DAT", text);
        EXPECT_EQ(RunUntilEnd([] { ReadSfdoorsDat(); }), 1);
        ExpectFatal(code, 120);
        EXPECT_EQ(ReadFile("SFDOORS.DAT"), text);
    }
    ResetSession();
    std::filesystem::remove(dir / "PORTCO.ERR");
    Session().DropFilePath = "MISSING/SFDOORS.DAT";
    EXPECT_EQ(RunUntilEnd([] { ReadSfdoorsDat(); }), 1);
    ExpectFatal(53, 120);
}

}  // namespace
}  // namespace kestrel::testing
