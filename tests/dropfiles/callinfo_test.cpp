// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>

#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/line_change.h"
#include "dropfiles/sample_lines.h"
#include "support/case_names.h"

namespace kestrel::testing {
namespace {

class CallinfoTest : public DropFileTest {};

TEST_F(CallinfoTest, CallerIsReadLineByLine) {
    UseDropFile("CALLINFO.BBS", CrLfText(CallinfoLines()));
    ReadCallinfoBbs(Session().Caller);
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.SecurityLevel, 30);
    EXPECT_EQ(s.MinutesLeft, 45);
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.Password, "SECRET");
    EXPECT_EQ(s.UserRecordNumber, 12);
    EXPECT_EQ(s.TimeOfCall, "13:02");
    EXPECT_EQ(s.CallStartMinute, 782);
    EXPECT_EQ(s.MaxDailyDownloadK, 1024);
    EXPECT_EQ(s.DailyDownloadK, 100);
    EXPECT_EQ(s.HomePhone, "217-555-1212");
    EXPECT_EQ(s.LastDateCalled, "12-20-93");
    EXPECT_EQ(s.TimesOn, 57);
    EXPECT_EQ(s.ScreenLength, 24);
    EXPECT_EQ(s.TotalUploads, 3);
    EXPECT_EQ(s.TotalDownloads, 9);
    EXPECT_EQ(s.ComPort, 2);
    EXPECT_EQ(s.LockedBaud, "19200");
    EXPECT_EQ(s.ErrorCorrecting, -1);
    EXPECT_EQ(s.NodeNumber, 3);
    EXPECT_EQ(s.LocalScreenOn, -1);
}

struct ReadCase {
    const char* name;
    std::map<int, std::string> changes;
    std::function<void(const CallerRecord&)> check;
    std::map<int, std::string> writtenChanges;  // lines that differ from the file read
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class CallinfoReadTest : public CallinfoTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CallinfoReadTest, ReadWriteBack) {
    const auto lines = With(CallinfoLines(), GetParam().changes);
    UseDropFile("CALLINFO.BBS", CrLfText(lines));
    ReadCallinfoBbs(Session().Caller);
    GetParam().check(Session().Caller);
    Session().Caller.MinutesRemaining = 45;
    Session().Caller.MinutesOnline = 3;
    WriteCallinfoBbs(Session().Caller);
    EXPECT_EQ(SplitCrLf(ReadFile("CALLINFO.BBS")), With(lines, GetParam().writtenChanges));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallinfoReadTest,
    ::testing::Values(
        ReadCase{"SpeedCode3", {{2, "3"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "9600"); }, {}},
        ReadCase{"SpeedCode4", {{2, "4"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "19200"); }, {}},
        ReadCase{"SpeedCode5IsLocal", {{2, "5"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); }, {}},
        ReadCase{"UnknownCodeStays", {{2, "6"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "6"); }, {}},
        // Any port the door can map is the caller's, not only COM1 to COM4.
        ReadCase{"Com9IsPort9",
                 {{29, "COM9"}},
                 [](const CallerRecord& s) {
                     EXPECT_EQ(s.ComPort, 9);
                     EXPECT_EQ(s.ConnectBaud, "2400");
                 },
                 {}},
        ReadCase{"Com0IsLocal",
                 {{29, "COM0"}},
                 [](const CallerRecord& s) {
                     EXPECT_EQ(s.ComPort, 0);
                     EXPECT_EQ(s.ConnectBaud, "LOCAL");
                 },
                 {{2, "5"}}},
        ReadCase{"ComWithoutANumberIsLocal",
                 {{29, "COMX"}},
                 [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); },
                 {{2, "5"}}},
        ReadCase{"ComWithColon", {{29, "COM4:"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ComPort, 4); }, {}},
        ReadCase{"Line28LocalInAnyCase",
                 {{28, "Local"}},
                 [](const CallerRecord& s) {
                     EXPECT_EQ(s.ConnectBaud, "LOCAL");
                     EXPECT_EQ(s.ComPort, 2);
                 },
                 {{2, "5"}}},
        ReadCase{"NoMnp", {{33, "V42"}}, [](const CallerRecord& s) { EXPECT_EQ(s.ErrorCorrecting, 0); }, {}},
        ReadCase{"NodeBelowOne", {{35, "0"}}, [](const CallerRecord& s) { EXPECT_EQ(s.NodeNumber, 1); }, {{35, "1"}}},
        ReadCase{"DateWithSlashes",
                 {{18, "12/24/93 08:15"}},
                 [](const CallerRecord& s) { EXPECT_EQ(s.LastDateCalled, "12-24-93"); },
                 {}},
        ReadCase{"KeptNumberIsRewrittenAsNumber", {{16, "2048.6 K"}}, [](const CallerRecord&) {}, {{16, "2049"}}},
        ReadCase{"BlanksAroundLinesAreDropped",
                 {{1, "  JOHN DOE  "}, {4, " 30 "}},
                 [](const CallerRecord& s) {
                     EXPECT_EQ(s.UserName, "JOHN DOE");
                     EXPECT_EQ(s.SecurityLevel, 30);
                 },
                 {{1, "JOHN DOE"}, {4, "30"}}}),
    [](const ::testing::TestParamInfo<ReadCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CallinfoTest, ShortFileGetsNodeOneAndAllLinesBack) {
    auto lines = CallinfoLines();
    lines.resize(30);
    UseDropFile("CALLINFO.BBS", CrLfText(lines));
    ReadCallinfoBbs(Session().Caller);
    EXPECT_EQ(Session().Caller.NodeNumber, 1);
    EXPECT_EQ(Session().Caller.LockedBaud, "");
    Session().Caller.MinutesRemaining = 45;
    Session().Caller.MinutesOnline = 3;
    WriteCallinfoBbs(Session().Caller);
    auto expected = lines;
    expected.resize(36);
    expected[34] = "1";
    EXPECT_EQ(SplitCrLf(ReadFile("CALLINFO.BBS")), expected);
}

}  // namespace
}  // namespace kestrel::testing
