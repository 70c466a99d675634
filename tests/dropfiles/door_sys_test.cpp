// SPDX-License-Identifier: GPL-2.0-or-later
#include <sstream>

#include "core/session_state.h"
#include "dropfiles/drop_files.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

// The 52 lines of a full DOOR.SYS, as a BBS writes it.
std::vector<std::string> FullDoorSys() {
    return {"COM2:",
            "14400",
            "8",
            "3",
            "19200",
            "Y",
            "N",
            "Y",
            "N",
            "JOHN PUBLIC",
            "SPRINGFIELD",
            "217-555-0100",
            "217-555-0101",
            "SECRET",
            "110",
            "42",
            "01/15/93",
            "3600",
            "60",
            "GR",
            "24",
            "N",
            "1,2,3",
            "1",
            "12/31/99",
            "17",
            "Z",
            "5",
            "9",
            "100",
            "1000",
            "01/01/70",
            "C:\\PCB\\MAIN",
            "C:\\PCB\\GEN",
            "SAM MARLOWE",
            "JP",
            "02:00",
            "Y",
            "Y",
            "Y",
            "7",
            "0",
            "12/20/93",
            "12:30",
            "11:00",
            "99",
            "3",
            "512",
            "2048",
            "A fine user",
            "4",
            "12"};
}

std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class DoorSysTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ResetSession();
        Session().Caller.DropFilePath = "DOOR.SYS";
    }
    int Read() {
        return RunUntilEnd([] { ReadDoorSys(Session().Caller); });
    }
    int Write() {
        return RunUntilEnd([] { WriteDoorSys(Session().Caller); });
    }
};

TEST_F(DoorSysTest, FullFileRoundTripsButTheMinutesLeft) {
    const auto lines = FullDoorSys();
    WriteFile("DOOR.SYS", Join(lines));
    ASSERT_EQ(Read(), -1);
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.ComPort, 2);
    EXPECT_EQ(s.ConnectBaud, "14400");
    EXPECT_EQ(s.NodeNumber, 3);
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(s.PrinterOn, 0);
    EXPECT_EQ(s.SecurityLevel, 110);
    EXPECT_EQ(s.LastDateCalled, "01-15-93");
    EXPECT_EQ(s.MinutesLeft, 60);
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.ErrorCorrecting, -1);
    EXPECT_EQ(s.TimeOfCall, "12:30");
    EXPECT_EQ(s.CallStartMinute, 750);
    EXPECT_EQ(s.MessagesLeft, 12);

    Session().Caller.MinutesRemaining = 41;
    ASSERT_EQ(Write(), -1);
    auto expected = lines;
    expected[16] = "01-15-93";  // the date comes back in its converted form
    expected[17] = "2460";      // seconds left, as the minutes say
    expected[18] = "41";
    EXPECT_EQ(ReadFile("DOOR.SYS"), Join(expected));
}

TEST_F(DoorSysTest, ShortFileReadsWhatIsThereAndWritesThirtyTwoLines) {
    auto lines = FullDoorSys();
    lines.resize(31);
    WriteFile("DOOR.SYS", Join(lines));
    ASSERT_EQ(Read(), -1);
    EXPECT_EQ(Session().Caller.TimeOfCall, "13:05");  // the current time
    EXPECT_EQ(Session().Caller.CallStartMinute, 13 * 60 + 5);
    EXPECT_EQ(Session().Caller.Birthday, "");
    ASSERT_EQ(Write(), -1);
    const auto written = Split(ReadFile("DOOR.SYS"));
    ASSERT_EQ(written.size(), 32u);
    EXPECT_EQ(written[31], "");
}

TEST_F(DoorSysTest, LineCountFollowsTheDirectoryLines) {
    const std::pair<int, size_t> cases[] = {{32, 32}, {33, 33}, {34, 52}, {52, 52}};
    for (const auto& [count, writtenCount] : cases) {
        auto lines = FullDoorSys();
        lines.resize(static_cast<size_t>(count));
        WriteFile("DOOR.SYS", Join(lines));
        ResetSession();
        Session().Caller.DropFilePath = "DOOR.SYS";
        ASSERT_EQ(Read(), -1);
        ASSERT_EQ(Write(), -1);
        EXPECT_EQ(Split(ReadFile("DOOR.SYS")).size(), writtenCount) << count;
    }
}

struct LineCase {
    int line;
    const char* value;
    std::function<void(const CallerRecord&)> check;
};

TEST_F(DoorSysTest, ReadCases) {
    const LineCase cases[] = {
        {1, "COM1",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.ComPort, 0);
         }},
        {1, "COM0:", [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); }},
        {1, "COM9:",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "14400");
             EXPECT_EQ(s.ComPort, 9);
         }},
        {1, "COM12:",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "14400");
             EXPECT_EQ(s.ComPort, 12);
         }},
        {1, "COMA:",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.ComPort, 0);
         }},
        {1, "COM1234:",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.ComPort, 0);
         }},
        {2, "LOCAL",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.ConnectBaud, "LOCAL");
             EXPECT_EQ(s.ComPort, 2);
         }},
        {6, "y", [](const CallerRecord& s) { EXPECT_EQ(s.LocalScreenOn, 0); }},
        {17, "12-31-1993", [](const CallerRecord& s) { EXPECT_EQ(s.LastDateCalled, "12-31-93"); }},
        {17, "12/31/93", [](const CallerRecord& s) { EXPECT_EQ(s.LastDateCalled, "12-31-93"); }},
        {20, "NG", [](const CallerRecord& s) { EXPECT_EQ(s.AnsiGraphics, 0); }},
        {15, "  2.5", [](const CallerRecord& s) { EXPECT_EQ(s.SecurityLevel, 2); }},
        {15, "3.5", [](const CallerRecord& s) { EXPECT_EQ(s.SecurityLevel, 4); }},
        {16, "abc", [](const CallerRecord& s) { EXPECT_EQ(s.TimesOn, 0); }},
        {28, "2147483647", [](const CallerRecord& s) { EXPECT_EQ(s.TotalUploads, 2147483647); }},
        {10, "  PADDED NAME  ", [](const CallerRecord& s) { EXPECT_EQ(s.UserName, "PADDED NAME"); }},
    };
    for (const auto& c : cases) {
        auto lines = FullDoorSys();
        lines[static_cast<size_t>(c.line - 1)] = c.value;
        WriteFile("DOOR.SYS", Join(lines));
        ResetSession();
        Session().Caller.DropFilePath = "DOOR.SYS";
        ASSERT_EQ(Read(), -1) << c.line << " " << c.value;
        SCOPED_TRACE(std::to_string(c.line) + " " + c.value);
        c.check(Session().Caller);
    }
}

TEST_F(DoorSysTest, SmallYIsWrittenBackAsN) {
    auto lines = FullDoorSys();
    lines[5] = "y";
    WriteFile("DOOR.SYS", Join(lines));
    Read();
    Write();
    EXPECT_EQ(Split(ReadFile("DOOR.SYS"))[5], "N");
}

TEST_F(DoorSysTest, AnyLineEndIsAccepted) {
    for (const std::string end : {"\n", "\r"}) {
        WriteFile("DOOR.SYS", Join(FullDoorSys(), end));
        ResetSession();
        Session().Caller.DropFilePath = "DOOR.SYS";
        ASSERT_EQ(Read(), -1);
        EXPECT_EQ(Session().Caller.UserName, "JOHN PUBLIC");
        EXPECT_EQ(Session().Caller.MessagesLeft, 12);
    }
}

TEST_F(DoorSysTest, NulBytesAndOverlongLinesAreCarriedNotFatal) {
    auto lines = FullDoorSys();
    lines[9] = std::string("JO\0HN", 5);
    lines[49] = std::string(70000, 'x');
    WriteFile("DOOR.SYS", Join(lines));
    ASSERT_EQ(Read(), -1);
    EXPECT_EQ(Session().Caller.UserName.size(), 5u);
    ASSERT_EQ(Write(), -1);
    EXPECT_EQ(Split(ReadFile("DOOR.SYS"))[49].size(), 70000u);
}

TEST_F(DoorSysTest, OverflowWritesNothing) {
    // The log names the file, the line and the number, for the sysop to mend.
    const struct {
        int line;
        const char* value;
        const char* detail;
    } cases[] = {
        {4, "40000", "reading DOOR.SYS line 4 failed: the number \"40000\" is not within -32768 to 32767"},
        {19, "-32769", "reading DOOR.SYS line 19 failed: the number \"-32769\" is not within -32768 to 32767"},
        {15, "99999999999",
         "reading DOOR.SYS line 15 failed: the number \"99999999999\" is not within -2147483648 to 2147483647"},
    };
    for (const auto& [line, value, detail] : cases) {
        auto lines = FullDoorSys();
        lines[static_cast<size_t>(line - 1)] = value;
        const std::string original = Join(lines);
        WriteFile("DOOR.SYS", original);
        std::filesystem::remove(dir / "PORTCO.ERR");
        ResetSession();
        Session().Caller.DropFilePath = "DOOR.SYS";
        EXPECT_EQ(Read(), 1) << value;
        EXPECT_NE(ReadFile("PORTCO.ERR").find("ERROR #  6  in Line 30 "), std::string::npos) << value;
        EXPECT_NE(ReadFile("PORTCO.ERR").find(std::string("\r\nKestrel Golf: ") + detail + "\r\n"), std::string::npos)
            << ReadFile("PORTCO.ERR");
        EXPECT_EQ(ReadFile("DOOR.SYS"), original);
    }
}

TEST_F(DoorSysTest, WriteBackReplacesTheFileWhole) {
    WriteFile("DOOR.SYS", Join(FullDoorSys()));
    Read();
    Write();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".kestrel-"), std::string::npos) << "temporary file left";
    }
}

TEST_F(DoorSysTest, UnwritableDirectoryIsAFatalErrorNotSilence) {
    WriteFile("DOOR.SYS", Join(FullDoorSys()));
    Read();
    Session().Caller.DropFilePath = "NO_SUCH_DIR/DOOR.SYS";
    EXPECT_EQ(Write(), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("in Line 30 "), std::string::npos);
}

// USERINFO.DAT: 19 lines; kept lines come back at their places.
TEST_F(DoorSysTest, UserinfoRoundTrip) {
    const std::vector<std::string> lines = {"MARY ANN",    "9600",   "kept3",  "Y",       "Y",
                                            "10:30 extra", "kept7",  "45",     "kept9",   "10",
                                            "11",          "kept12", "13",     "kept14",  "MA",
                                            "kept16",      "100000", "200000", "12/01/93"};
    WriteFile("USERINFO.DAT", Join(lines));
    Session().Caller.DropFilePath = "USERINFO.DAT";
    ASSERT_EQ(RunUntilEnd([] { ReadUserinfoDat(Session().Caller); }), -1);
    EXPECT_EQ(Session().Caller.TimeOfCall, "10:30");
    EXPECT_EQ(Session().Caller.CallStartMinute, 630);
    EXPECT_EQ(Session().Caller.ErrorCorrecting, -1);
    Session().Caller.MinutesRemaining = 30;
    ASSERT_EQ(RunUntilEnd([] { WriteUserinfoDat(Session().Caller); }), -1);
    auto expected = lines;
    expected[7] = "30";
    EXPECT_EQ(ReadFile("USERINFO.DAT"), Join(expected));
}

}  // namespace
}  // namespace kestrel::testing
