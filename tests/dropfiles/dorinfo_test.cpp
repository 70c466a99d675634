// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"

namespace kestrel::testing {
namespace {

class DorinfoTest : public DropFileTest {
protected:
    void Read(const std::vector<std::string>& lines, const std::string& name = "DORINFO2.DEF") {
        std::filesystem::create_directories(dir / std::filesystem::path(name).parent_path());
        UseDropFile(name, CrLfText(lines));
        ReadDorinfoDef(Session().Caller);
        // Start-up decides the session's kind from the speed.
        Session().Caller.LocalMode = Session().Caller.ConnectBaud == "LOCAL" ? 1 : 0;
    }
    std::vector<std::string> WrittenBack(int minutesRemaining = 45) {
        Session().Caller.MinutesRemaining = static_cast<int16_t>(minutesRemaining);
        WriteDorinfoDef(Session().Caller);
        return SplitCrLf(ReadFile(Session().Caller.DropFilePath));
    }
};

TEST_F(DorinfoTest, CallerIsReadLineByLine) {
    Read(DorinfoLines());
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.ComPortText, "COM2");
    EXPECT_EQ(s.ComPort, 2);
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.LockedBaud, "2400");
    EXPECT_EQ(s.RecordLockingText, "0");
    EXPECT_EQ(s.FirstName, "JOHN");
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.SecurityLevel, 30);
    EXPECT_EQ(s.MinutesLeft, 45);
    EXPECT_EQ(s.NodeNumber, 2);
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(s.TimeOfCall, "13:05");
    EXPECT_EQ(s.CallStartMinute, 785);
    EXPECT_EQ(s.TimesOn, 1);
    EXPECT_EQ(s.LastDateCalled, "01-01-80");
}

TEST_F(DorinfoTest, WriteBackGivesTheNumbersASignPlace) {
    Read(DorinfoLines());
    EXPECT_EQ(ReadFile("DORINFO2.DEF").size(), CrLfText(DorinfoLines()).size());
    Session().Caller.MinutesRemaining = 40;
    WriteDorinfoDef(Session().Caller);
    EXPECT_EQ(ReadFile("DORINFO2.DEF"), CrLfText(With(DorinfoLines(), {{11, " 30"}, {12, " 40"}})));
}

TEST_F(DorinfoTest, LineEdgeCases) {
    struct Case {
        const char* name;
        std::string file;
        std::map<int, std::string> changes;
        std::function<void(const CallerRecord&)> check;
        std::map<int, std::string> written;
    };
    const std::vector<Case> cases = {
        {"COM0 is local whatever the speed",
         "DORINFO1.DEF",
         {{4, "COM0"}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ComPort, 1);
             EXPECT_EQ(s.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.NodeNumber, 1);
         },
         {{11, " 30"}, {12, " 45"}}},
        {"speed without a blank is not taken",
         "DORINFO1.DEF",
         {{5, "LOCAL"}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "");
             EXPECT_EQ(s.LockedBaud, "");
         },
         {{11, " 30"}, {12, " 45"}}},
        {"unknown port is port 1",
         "DORINFO3.DEF",
         {{4, "SERIAL"}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ComPort, 1);
             EXPECT_EQ(s.NodeNumber, 3);
         },
         {{11, " 30"}, {12, " 45"}}},
        {"any port number is that port",
         "DORINFO3.DEF",
         {{4, "COM9"}},
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ComPort, 9);
             EXPECT_NE(s.ConnectBaud, "LOCAL");
         },
         {{11, " 30"}, {12, " 45"}}},
        {"letter node is node 1",
         "DORINFOA.DEF",
         {},
         [](const CallerRecord& s) { EXPECT_EQ(s.NodeNumber, 1); },
         {{11, " 30"}, {12, " 45"}}},
        {"node from the name in a directory",
         "NODE9/DORINFO7.DEF",
         {},
         [](const CallerRecord& s) { EXPECT_EQ(s.NodeNumber, 7); },
         {{11, " 30"}, {12, " 45"}}},
        {"graphics 0 means none",
         "DORINFO1.DEF",
         {{10, "0"}},
         [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, 0); },
         {{11, " 30"}, {12, " 45"}}},
        {"negative numbers have no blank",
         "DORINFO1.DEF",
         {{11, "-2"}},
         [](const CallerRecord& s) { EXPECT_EQ(s.SecurityLevel, -2); },
         {{11, "-2"}, {12, " 45"}}},
        {"line 1 trimmed",
         "DORINFO1.DEF",
         {{1, "  KESTREL BBS  "}},
         [](const CallerRecord&) {},
         {{1, "KESTREL BBS"}, {11, " 30"}, {12, " 45"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        const auto lines = With(DorinfoLines(), c.changes);
        Read(lines, c.file);
        c.check(Session().Caller);
        EXPECT_EQ(WrittenBack(), With(lines, c.written));
    }
}

TEST_F(DorinfoTest, LocalSessionWritesCom0AndShortFileStaysShort) {
    auto lines = With(DorinfoLines(), {{4, "COM0"}});
    lines.pop_back();  // no line 13
    Read(lines, "DORINFO1.DEF");
    EXPECT_EQ(WrittenBack(), With(lines, {{11, " 30"}, {12, " 45"}}));
    EXPECT_EQ(WrittenBack().size(), 12u);
}

}  // namespace
}  // namespace kestrel::testing
