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
    const SessionState& s = Session();
    EXPECT_EQ(s.Caller.ComPortText, "COM2");
    EXPECT_EQ(s.Caller.ComPort, 2);
    EXPECT_EQ(s.Caller.ConnectBaud, "2400");
    EXPECT_EQ(s.Caller.LockedBaud, "2400");
    EXPECT_EQ(s.Caller.RecordLockingText, "0");
    EXPECT_EQ(s.Caller.FirstName, "JOHN");
    EXPECT_EQ(s.Caller.UserName, "JOHN DOE");
    EXPECT_EQ(s.Caller.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.Caller.AnsiGraphics, -1);
    EXPECT_EQ(s.Caller.SecurityLevel, 30);
    EXPECT_EQ(s.Caller.MinutesLeft, 45);
    EXPECT_EQ(s.Caller.NodeNumber, 2);
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
    EXPECT_EQ(s.Caller.TimeOfCall, "13:05");
    EXPECT_EQ(s.Caller.CallStartMinute, 785);
    EXPECT_EQ(s.Caller.TimesOn, 1);
    EXPECT_EQ(s.Caller.LastDateCalled, "01-01-80");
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
        std::function<void(const SessionState&)> check;
        std::map<int, std::string> written;
    };
    const std::vector<Case> cases = {
        {"COM0 is local whatever the speed",
         "DORINFO1.DEF",
         {{4, "COM0"}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.ComPort, 1);
             EXPECT_EQ(s.Caller.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.Caller.NodeNumber, 1);
         },
         {{11, " 30"}, {12, " 45"}}},
        {"speed without a blank is not taken",
         "DORINFO1.DEF",
         {{5, "LOCAL"}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.ConnectBaud, "");
             EXPECT_EQ(s.Caller.LockedBaud, "");
         },
         {{11, " 30"}, {12, " 45"}}},
        {"unknown port is port 1",
         "DORINFO3.DEF",
         {{4, "SERIAL"}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.ComPort, 1);
             EXPECT_EQ(s.Caller.NodeNumber, 3);
         },
         {{11, " 30"}, {12, " 45"}}},
        {"any port number is that port",
         "DORINFO3.DEF",
         {{4, "COM9"}},
         [](const SessionState& s) {
             EXPECT_EQ(s.Caller.ComPort, 9);
             EXPECT_NE(s.Caller.ConnectBaud, "LOCAL");
         },
         {{11, " 30"}, {12, " 45"}}},
        {"letter node is node 1",
         "DORINFOA.DEF",
         {},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.NodeNumber, 1); },
         {{11, " 30"}, {12, " 45"}}},
        {"node from the name in a directory",
         "NODE9/DORINFO7.DEF",
         {},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.NodeNumber, 7); },
         {{11, " 30"}, {12, " 45"}}},
        {"graphics 0 means none",
         "DORINFO1.DEF",
         {{10, "0"}},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.AnsiGraphics, 0); },
         {{11, " 30"}, {12, " 45"}}},
        {"negative numbers have no blank",
         "DORINFO1.DEF",
         {{11, "-2"}},
         [](const SessionState& s) { EXPECT_EQ(s.Caller.SecurityLevel, -2); },
         {{11, "-2"}, {12, " 45"}}},
        {"line 1 trimmed",
         "DORINFO1.DEF",
         {{1, "  KESTREL BBS  "}},
         [](const SessionState&) {},
         {{1, "KESTREL BBS"}, {11, " 30"}, {12, " 45"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        const auto lines = With(DorinfoLines(), c.changes);
        Read(lines, c.file);
        c.check(Session());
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
