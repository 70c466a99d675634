// SPDX-License-Identifier: GPL-2.0-or-later
#include "dropfiles/pcboard.h"

#include <sys/stat.h>

#include <functional>

#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/drop_files.h"
#include "support/case_names.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"

namespace kestrel::testing {
namespace {

// A caller's PCBOARD.SYS as PCBoard writes it, field by field.
std::string CallerPcboardSys() {
    return Record(128, ' ',
                  {
                      {0, "-1"},                      // display on
                      {2, " 0"},                      // printer
                      {4, " 0"},                      // page bell
                      {6, "-1"},                      // caller alarm
                      {8, " "},                       // sysop next
                      {9, "-1"},                      // error corrected
                      {11, "Y"},                      // graphics
                      {12, "A"},                      // carried
                      {13, "19200"},                  // locked port rate
                      {18, "2400 "},                  // connect speed
                      {23, Le16(2)},                  // user record
                      {25, Padded("JOHN", 15)},       // first name
                      {40, Padded("SECRET", 12)},     // password
                      {52, Le16(780)},                // call start minute
                      {54, Le16(5)},                  // minutes on line
                      {56, "13:00"},                  // time of call
                      {61, Bytes({0, 1})},            // carried
                      {63, Le16(-7)},                 // carried
                      {65, "3"},                      // conference exited
                      {66, Bytes({0, 9, 255, 128})},  // carried
                      {80, "ABCD"},                   // kept
                      {84, Padded("JOHN DOE", 25)},   // user name
                      {109, Le16(60)},                // minutes left
                      {111, Bytes({2})},              // node
                      {112, Bytes({0, 255, 7, 128, 1})},
                      {125, "1"},  // port
                      {126, Bytes({0x1a, 0})},
                  });
}

// The caller's record of the BBS user file.
std::string CallerUserRecord() {
    return Record(400, ' ',
                  {
                      {0, Padded("JOHN DOE", 25)},
                      {25, Padded("SPRINGFIELD, IL", 24)},
                      {49, Padded("SECRET", 12)},
                      {61, Padded("217-555-0100", 13)},
                      {74, Padded("217-555-1212", 13)},
                      {87, "931220"},
                      {93, "08:15"},
                      {98, "N"},
                      {99, "Z"},
                      {100, Bytes({0})},
                      {101, "931219"},
                      {107, Bytes({30})},
                      {108, Le16(57)},
                      {110, Bytes({24})},
                      {111, Le16(3)},
                      {113, Le16(9)},
                      {115, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
                      {123, Padded("Plays golf on Sundays", 30)},
                      {153, Bytes({0, 0, 0, 0, 0xff, 0xfe})},
                      {185, "941231"},
                      {191, Bytes({0xff, 0, 0x80, 0x7f})},
                      {396, Bytes({9, 8, 7, 6})},
                  });
}

// Neighbours that must never be touched.
std::string NeighbourRecord(int seed) {
    std::string record(400, '\0');
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    return record;
}

std::string UsersFile(int records = 3) {
    std::string file;
    for (int n = 1; n <= records; ++n) file += n == 2 ? CallerUserRecord() : NeighbourRecord(n);
    return file;
}

std::string PcboardDat(int lineCount = 119, const std::string& usersPath = "USERS") {
    std::vector<std::string> lines;
    for (int n = 1; n <= lineCount; ++n) lines.push_back(n == 29 ? usersPath : "setting " + std::to_string(n));
    return CrLfText(lines);
}

// A caller's USERS.SYS: NUL-padded texts and binary counters.
std::string CallerUsersSys() {
    const auto nulPadded = [](std::string text, size_t width) {
        text.resize(width, '\0');
        return text;
    };
    return Record(258, '\0',
                  {
                      {0, Bytes({1, 0, 3, 0, 'P', 'C', 'B'})},
                      {39, Bytes({0})},
                      {40, nulPadded("JANE ROE", 26)},
                      {66, nulPadded("AUSTIN, TX", 25)},
                      {91, nulPadded("PW", 13)},
                      {104, nulPadded("512-555-0101", 14)},
                      {118, nulPadded("512-555-0102", 14)},
                      {134, nulPadded("09:00", 6)},
                      {140, Bytes({1})},
                      {141, "Z"},
                      {142, Bytes({5, 6, 7})},
                      {145, Le16(110)},
                      {147, Le16(300)},
                      {149, Bytes({23})},
                      {150, Le16(40000)},
                      {152, Le16(12)},
                      {154, Bytes({1, 2, 3, 4})},
                      {158, nulPadded("A comment", 31)},
                      {189, Bytes({0xaa, 0xbb})},
                      {220, Le16(30)},
                      {222, Le16(0)},
                      {228, Bytes({0x10, 0x20, 0x30, 0x40})},
                      {232, Bytes({0x50, 0x60, 0x70, 0x80})},
                      {250, Bytes({0xff, 0xff, 0xff, 0x7f})},
                      {254, Bytes({0, 0, 0, 0x80})},
                  });
}

std::string WithBytes(std::string record, size_t offset, const std::string& bytes) {
    record.replace(offset, bytes.size(), bytes);
    return record;
}

long Inode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_ino) : -1;
}

class PcboardTest : public DropFileTest {
protected:
    void WriteKind1Files() {
        ::unsetenv("PCBDAT");
        UseDropFile("PCBOARD.SYS", CallerPcboardSys());
        WriteFile("PCBOARD.DAT", PcboardDat());
        WriteFile("USERS", UsersFile());
    }
    void WriteKind2Files() {
        WriteKind1Files();
        UseDropFile("USERS.SYS", CallerUsersSys());
    }
    // The values the status line leaves behind at the end of a session.
    static void EndOfSessionTimes() {
        Session().Caller.MinutesOnline = 12;
        Session().Caller.MinutesRemaining = 48;
    }
};

TEST_F(PcboardTest, PcboardSysFieldsAreTakenFromTheirOffsets) {
    WriteKind1Files();
    ReadPcboardSys(Session().Caller);
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.LocalScreenOn, -1);
    EXPECT_EQ(s.PrinterOn, 0);
    EXPECT_EQ(s.PageBell, 0);
    EXPECT_EQ(s.CallerAlarm, -1);
    EXPECT_EQ(s.SysopNextFlag, "");
    EXPECT_EQ(s.ErrorCorrecting, -1);
    EXPECT_EQ(s.GraphicsMode, "Y");
    EXPECT_EQ(s.AnsiGraphics, -1);
    EXPECT_EQ(s.LockedBaud, "19200");
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.UserRecordNumber, 2);
    EXPECT_EQ(s.FirstName, "JOHN");
    EXPECT_EQ(s.Password, "SECRET");
    EXPECT_EQ(s.CallStartMinute, 780);
    EXPECT_EQ(s.TimeOfCall, "13:00");
    EXPECT_EQ(s.ConferenceExited, "3");
    EXPECT_EQ(s.UserName, "JOHN DOE");
    EXPECT_EQ(s.MinutesLeft, 60);
    EXPECT_EQ(s.NodeNumber, 2);
    EXPECT_EQ(s.ComPort, 1);
    EXPECT_EQ(s.UsersFilePath, "USERS");
    EXPECT_EQ(s.PcboardDatPath, "PCBOARD.DAT");
}

TEST_F(PcboardTest, UserRecordFieldsAreTakenFromTheirOffsets) {
    WriteKind1Files();
    ReadPcboardSys(Session().Caller);
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.Location, "SPRINGFIELD, IL");
    EXPECT_EQ(s.WorkPhone, "217-555-0100");
    EXPECT_EQ(s.HomePhone, "217-555-1212");
    EXPECT_EQ(s.LastDateCalled, "12-20-93");
    EXPECT_EQ(s.ExpertMode, "N");
    EXPECT_EQ(s.DefaultProtocol, "Z");
    EXPECT_EQ(s.LastNewFilesScan, "931219");
    EXPECT_EQ(s.SecurityLevel, 30);
    EXPECT_EQ(s.TimesOn, 57);
    EXPECT_EQ(s.ScreenLength, 24);
    EXPECT_EQ(s.TotalUploads, 3);
    EXPECT_EQ(s.TotalDownloads, 9);
    EXPECT_EQ(s.Comment, Padded("Plays golf on Sundays", 30));
    EXPECT_EQ(s.ExpirationDate, "941231");
}

TEST_F(PcboardTest, SingleFieldReadingsFollowTheFileConventions) {
    struct Case {
        size_t offset;
        std::string bytes;
        std::function<void(const CallerRecord&)> check;
    };
    const std::vector<Case> cases = {
        {18, "Local", [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "LOCAL"); }},
        {18, " 9600", [](const CallerRecord& s) { EXPECT_EQ(s.ConnectBaud, "9600"); }},
        {125, "0", [](const CallerRecord& s) { EXPECT_EQ(s.ComPort, 0); }},
        {125, "X", [](const CallerRecord& s) { EXPECT_EQ(s.ComPort, 0); }},
        {125, "4", [](const CallerRecord& s) { EXPECT_EQ(s.ComPort, 4); }},
        {11, "y",
         [](const CallerRecord& s) {
             EXPECT_EQ(s.GraphicsMode, "N");
             EXPECT_EQ(s.AnsiGraphics, 0);
         }},
        {0, "-2", [](const CallerRecord& s) { EXPECT_EQ(s.LocalScreenOn, 0); }},
        {8, "X", [](const CallerRecord& s) { EXPECT_EQ(s.SysopNextFlag, "X"); }},
        {111, Bytes({200}), [](const CallerRecord& s) { EXPECT_EQ(s.NodeNumber, 200); }},
        {109, Le16(-3), [](const CallerRecord& s) { EXPECT_EQ(s.MinutesLeft, -3); }},
        {109, Le16(0x1234), [](const CallerRecord& s) { EXPECT_EQ(s.MinutesLeft, 0x1234); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " \"" + c.bytes + "\"");
        ResetSession();
        WriteKind1Files();
        WriteFile("PCBOARD.SYS", WithBytes(CallerPcboardSys(), c.offset, c.bytes));
        ReadPcboardSys(Session().Caller);
        c.check(Session().Caller);
    }
}

TEST_F(PcboardTest, UnchangedSessionWritesBackOnlyTheTimes) {
    WriteKind1Files();
    ReadPcboardSys(Session().Caller);
    EndOfSessionTimes();
    WritePcboardSys(Session().Caller);
    std::string expected = WithBytes(CallerPcboardSys(), 54, Le16(12));
    expected = WithBytes(expected, 109, Le16(48));
    EXPECT_EQ(ReadFile("PCBOARD.SYS"), expected);
    EXPECT_EQ(ReadFile("USERS"), UsersFile());
}

TEST_F(PcboardTest, ChangedValuesLandInTheirFieldsAndNowhereElse) {
    WriteKind1Files();
    WriteFile("PCBOARD.SYS", WithBytes(CallerPcboardSys(), 80, " AB "));
    ReadPcboardSys(Session().Caller);
    CallerRecord& s = Session().Caller;
    EndOfSessionTimes();
    s.LocalScreenOn = 0;
    s.PrinterOn = -1;
    s.SysopNextFlag = "X";
    s.SecurityLevel = 31;
    s.ScreenLength = 0;
    s.Location = "A VERY LONG PLACE NAME THAT IS CUT";
    s.HomePhone = "";

    WritePcboardSys(Session().Caller);
    std::string pcb = WithBytes(CallerPcboardSys(), 54, Le16(12));
    pcb = WithBytes(pcb, 109, Le16(48));
    pcb = WithBytes(pcb, 0, " 0-1");
    pcb = WithBytes(pcb, 8, "X");
    pcb = WithBytes(pcb, 80, "AB  ");
    EXPECT_EQ(ReadFile("PCBOARD.SYS"), pcb);

    std::string user = WithBytes(CallerUserRecord(), 107, Bytes({31}));
    user = WithBytes(user, 110, Bytes({0}));
    user = WithBytes(user, 25, "A VERY LONG PLACE NAME T");
    user = WithBytes(user, 74, Padded("", 13));
    EXPECT_EQ(ReadFile("USERS"), NeighbourRecord(1) + user + NeighbourRecord(3));
}

TEST_F(PcboardTest, UserFileIsWrittenInPlaceAndPcboardSysReplaced) {
    WriteKind1Files();
    const long usersInode = Inode(dir / "USERS");
    const long pcbInode = Inode(dir / "PCBOARD.SYS");
    ReadPcboardSys(Session().Caller);
    WritePcboardSys(Session().Caller);
    EXPECT_EQ(Inode(dir / "USERS"), usersInode);
    EXPECT_NE(Inode(dir / "PCBOARD.SYS"), pcbInode);
}

TEST_F(PcboardTest, DateAndCountersGoBackInTheirFileForms) {
    WriteKind1Files();
    std::string user = WithBytes(CallerUserRecord(), 87, "930315");
    user = WithBytes(user, 111, Le16(-2));
    WriteFile("USERS", NeighbourRecord(1) + user + NeighbourRecord(3));
    ReadPcboardSys(Session().Caller);
    EXPECT_EQ(Session().Caller.LastDateCalled, "03-15-93");
    EXPECT_EQ(Session().Caller.TotalUploads, -2);
    Session().Caller.TotalDownloads = 70000;  // only the low 16 bits fit
    WritePcboardSys(Session().Caller);
    const std::string written = ReadFile("USERS").substr(400, 400);
    EXPECT_EQ(written.substr(87, 6), "930315");
    EXPECT_EQ(written.substr(111, 2), Le16(-2));
    EXPECT_EQ(written.substr(113, 2), Le16(70000 & 0xffff));
}

TEST_F(PcboardTest, BlankDateKeepsItsBytes) {
    WriteKind1Files();
    WriteFile("USERS", NeighbourRecord(1) + WithBytes(CallerUserRecord(), 87, "      ") + NeighbourRecord(3));
    ReadPcboardSys(Session().Caller);
    WritePcboardSys(Session().Caller);
    EXPECT_EQ(ReadFile("USERS").substr(400 + 87, 6), "      ");
}

TEST_F(PcboardTest, PcbdatNamesTheConfigurationFile) {
    WriteKind1Files();
    std::filesystem::remove(dir / "PCBOARD.DAT");
    WriteFile("MAIN.DAT", PcboardDat(119, "USERS"));
    ::setenv("PCBDAT", "MAIN.DAT", 1);
    ReadPcboardSys(Session().Caller);
    ::unsetenv("PCBDAT");
    EXPECT_EQ(Session().Caller.PcboardDatPath, "MAIN.DAT");
    EXPECT_EQ(Session().Caller.SecurityLevel, 30);
}

TEST_F(PcboardTest, EmptyConnectSpeedEndsAtOnceWithoutAMessage) {
    WriteKind1Files();
    WriteFile("PCBOARD.SYS", WithBytes(CallerPcboardSys(), 18, "     "));
    std::filesystem::remove(dir / "PCBOARD.DAT");  // never reached
    EXPECT_EQ(RunUntilEnd([] { ReadPcboardSys(Session().Caller); }), 1);
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_EQ(ScreenRow(20).find_first_not_of(' '), std::string::npos);
}

// Damaged or missing PCBoard files: the right error, and no file touched.
struct BadFiles {
    const char* name;
    std::function<void(DropFileTest&)> damage;
    int code;
};

void PrintTo(const BadFiles& c, std::ostream* out) { *out << c.name; }

class PcboardBadFilesTest : public PcboardTest, public ::testing::WithParamInterface<BadFiles> {
public:
    void Write(const std::string& name, const std::string& contents) { WriteFile(name, contents); }
    void Remove(const std::string& name) { std::filesystem::remove(dir / name); }
};

TEST_P(PcboardBadFilesTest, ChangeNothing) {
    WriteKind1Files();
    GetParam().damage(*this);
    const std::string pcb = ReadFile("PCBOARD.SYS");
    const std::string users = ReadFile("USERS");
    EXPECT_EQ(RunUntilEnd([] { ReadPcboardSys(Session().Caller); }), 1);
    ExpectFatal(GetParam().code, 50);
    EXPECT_EQ(ReadFile("PCBOARD.SYS"), pcb);
    EXPECT_EQ(ReadFile("USERS"), users);
}

PcboardBadFilesTest* Self(DropFileTest& t) { return static_cast<PcboardBadFilesTest*>(&t); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PcboardBadFilesTest,
    ::testing::Values(
        BadFiles{"RecordZero",
                 [](DropFileTest& test) {
                     Self(test)->Write("PCBOARD.SYS", WithBytes(CallerPcboardSys(), 23, Le16(0)));
                 },
                 63},
        BadFiles{"RecordNegative",
                 [](DropFileTest& test) {
                     Self(test)->Write("PCBOARD.SYS", WithBytes(CallerPcboardSys(), 23, Le16(-1)));
                 },
                 63},
        BadFiles{"RecordPastEnd",
                 [](DropFileTest& test) {
                     Self(test)->Write("PCBOARD.SYS", WithBytes(CallerPcboardSys(), 23, Le16(4)));
                 },
                 63},
        BadFiles{"UsersFileEndsInsideRecord",
                 [](DropFileTest& test) { Self(test)->Write("USERS", UsersFile().substr(0, 799)); }, 63},
        BadFiles{"ShortPcboardSys",
                 [](DropFileTest& test) { Self(test)->Write("PCBOARD.SYS", CallerPcboardSys().substr(0, 127)); }, 63},
        BadFiles{"PcboardDatOneLineShort",
                 [](DropFileTest& test) { Self(test)->Write("PCBOARD.DAT", PcboardDat(118)); }, 62},
        BadFiles{"PcboardDatWithoutUsersLine",
                 [](DropFileTest& test) { Self(test)->Write("PCBOARD.DAT", PcboardDat(20)); }, 62},
        BadFiles{"PcboardDatMissing", [](DropFileTest& test) { Self(test)->Remove("PCBOARD.DAT"); }, 53},
        BadFiles{"UsersFileMissing", [](DropFileTest& test) { Self(test)->Remove("USERS"); }, 53},
        BadFiles{"UsersFileIsADirectory",
                 [](DropFileTest& test) { Self(test)->Write("PCBOARD.DAT", PcboardDat(119, ".")); }, 75}),
    [](const ::testing::TestParamInfo<BadFiles>& caseInfo) { return std::string(caseInfo.param.name); });

// The error log names what failed: the file, and the line where it has one.
struct NamedFailure {
    const char* name;
    const char* file;
    std::string contents;
    const char* logged;
};

void PrintTo(const NamedFailure& c, std::ostream* out) { *out << c.name; }

class PcboardLogTest : public PcboardTest, public ::testing::WithParamInterface<NamedFailure> {};

TEST_P(PcboardLogTest, Names) {
    WriteKind1Files();
    WriteFile(GetParam().file, GetParam().contents);
    EXPECT_EQ(RunUntilEnd([] { ReadPcboardSys(Session().Caller); }), 1);
    EXPECT_NE(ErrorLog().find(GetParam().logged), std::string::npos) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(
    Logs, PcboardLogTest,
    ::testing::Values(NamedFailure{"RecordPastTheEndWithItsFile", "PCBOARD.SYS",
                                   WithBytes(CallerPcboardSys(), 23, Le16(4)),
                                   "\r\nKestrel Golf: reading USERS failed: record 4 of 400 bytes is not wholly in "
                                   "the file of 1200 bytes\r\n"},
                      NamedFailure{"PcboardDatEndingEarlyWithItsLine", "PCBOARD.DAT", PcboardDat(118),
                                   "\r\nKestrel Golf: reading PCBOARD.DAT line 119 failed: the file ends after line "
                                   "118 of the 119 the door reads\r\n"}),
    [](const ::testing::TestParamInfo<NamedFailure>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(PcboardTest, MissingPcboardSysIsReportedAtStage50) {
    ::unsetenv("PCBDAT");
    Session().Caller.DropFilePath = "PCBOARD.SYS";
    EXPECT_EQ(RunUntilEnd([] { ReadPcboardSys(Session().Caller); }), 1);
    ExpectFatal(53, 50);
}

TEST_F(PcboardTest, OverflowWritesNoRecord) {
    struct Case {
        int32_t securityLevel;
        int16_t screenLength;
        const char* detail;
    };
    for (const Case c : {Case{256, 24, "the security level 256 does not fit its byte (0 to 255)"},
                         Case{-1, 24, "the security level -1 does not fit its byte (0 to 255)"},
                         Case{30, 256, "the screen length 256 does not fit its byte (0 to 255)"},
                         Case{30, -5, "the screen length -5 does not fit its byte (0 to 255)"}}) {
        SCOPED_TRACE(std::to_string(c.securityLevel) + " / " + std::to_string(c.screenLength));
        ResetSession();
        std::filesystem::remove(dir / "PORTCO.ERR");
        WriteKind1Files();
        ReadPcboardSys(Session().Caller);
        Session().Caller.SecurityLevel = c.securityLevel;
        Session().Caller.ScreenLength = c.screenLength;
        EndOfSessionTimes();
        EXPECT_EQ(RunUntilEnd([] { WritePcboardSys(Session().Caller); }), 1);
        ExpectFatal(6, 50);
        EXPECT_NE(ErrorLog().find(std::string("Kestrel Golf: writing PCBOARD.SYS failed: ") + c.detail + "\r\n"),
                  std::string::npos)
            << ErrorLog();
        EXPECT_EQ(ReadFile("PCBOARD.SYS"), CallerPcboardSys());
        EXPECT_EQ(ReadFile("USERS"), UsersFile());
    }
}

TEST_F(PcboardTest, UserFileThatShrankIsNeverWrittenPast) {
    WriteKind1Files();
    ReadPcboardSys(Session().Caller);
    const std::string shrunk = UsersFile().substr(0, 700);
    WriteFile("USERS", shrunk);
    EndOfSessionTimes();
    EXPECT_EQ(RunUntilEnd([] { WritePcboardSys(Session().Caller); }), 1);
    ExpectFatal(63, 50);
    EXPECT_EQ(ReadFile("USERS"), shrunk);
    EXPECT_EQ(ReadFile("PCBOARD.SYS"), CallerPcboardSys());
}

// A drop file that cannot be replaced is found before the user file's record
// is written: the BBS gets all its files back or none changed.
TEST_F(PcboardTest, AWriteBackThatCannotReplaceItsFileChangesNoFile) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a second user";
    OpenToOtherUsers(dir);
    std::filesystem::create_directory(dir / "node1");
    WriteFile("node1/PCBOARD.DAT", PcboardDat());
    WriteFile("USERS", UsersFile());
    std::filesystem::permissions(dir / "USERS", std::filesystem::perms::all);
    WriteFile("node1/PCBOARD.SYS", CallerPcboardSys());
    Session().Caller.DropFilePath = "node1/PCBOARD.SYS";
    ::unsetenv("PCBDAT");
    // The node's directory is the BBS's: the door may read it, not write it.
    std::filesystem::permissions(dir / "node1", std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    const int status = RunAsOtherUser([] {
        ReadPcboardSys(Session().Caller);
        EndOfSessionTimes();
        try {
            WritePcboardSys(Session().Caller);
        } catch (const SessionEnded& ended) {
            return 10 + ended.exitStatus;
        }
        return 0;
    });
    EXPECT_EQ(status, 11);
    EXPECT_EQ(ReadFile("USERS"), UsersFile());
    EXPECT_EQ(ReadFile("node1/PCBOARD.SYS"), CallerPcboardSys());
    EXPECT_NE(ErrorLog().find("Kestrel Golf: replacing " + (dir / "node1/PCBOARD.SYS").string() +
                              " failed: Permission denied"),
              std::string::npos)
        << ErrorLog();
}

// A disk that fills while the drop files are written back (here a file size
// limit the new drop file outgrows; the user record fits) leaves every file as
// it was and no temporary behind.
struct FullDiskCase {
    const char* name;
    int kind;
};
void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class PcboardFullDiskTest : public PcboardTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(PcboardFullDiskTest, ChangesNoFile) {
    const int kind = GetParam().kind;
    kind == 1 ? WriteKind1Files() : WriteKind2Files();
    // What follows record 1 is kept, so the new file is as long as the old.
    const std::string grown = kind == 1 ? "PCBOARD.SYS" : "USERS.SYS";
    const std::string before = ReadFile(grown) + std::string(2000, 'k');
    WriteFile(grown, before);
    const std::string pcboardSys = ReadFile("PCBOARD.SYS");
    kind == 1 ? ReadPcboardSys(Session().Caller) : ReadUsersSys(Session().Caller);
    EndOfSessionTimes();
    Session().Caller.TimesOn = 99;  // the user record would change
    int status = 0;
    {
        FileSizeLimit limit(1500);
        status =
            RunUntilEnd([kind] { kind == 1 ? WritePcboardSys(Session().Caller) : WriteUsersSys(Session().Caller); });
    }
    EXPECT_EQ(status, 1);
    ExpectFatal(61, kind == 1 ? 50 : 0);
    EXPECT_NE(ErrorLog().find("failed: File too large"), std::string::npos) << ErrorLog();
    EXPECT_EQ(ReadFile("USERS"), UsersFile());
    EXPECT_EQ(ReadFile(grown), before);
    EXPECT_EQ(ReadFile("PCBOARD.SYS"), pcboardSys);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kestrel-")) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PcboardFullDiskTest,
                         ::testing::Values(FullDiskCase{"PcboardSys", 1}, FullDiskCase{"UsersSys", 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// ------------------------------------------------------------- USERS.SYS

TEST_F(PcboardTest, UsersSysSessionTakesTheCallerFromUsersSys) {
    WriteKind2Files();
    ReadUsersSys(Session().Caller);
    const CallerRecord& s = Session().Caller;
    EXPECT_EQ(s.UserName, "JANE ROE");
    EXPECT_EQ(s.Location, "AUSTIN, TX");
    EXPECT_EQ(s.Password, "PW");
    EXPECT_EQ(s.WorkPhone, "512-555-0101");
    EXPECT_EQ(s.HomePhone, "512-555-0102");
    EXPECT_EQ(s.ExpertMode, "Y");
    EXPECT_EQ(s.DefaultProtocol, "Z");
    EXPECT_EQ(s.SecurityLevel, 110);
    EXPECT_EQ(s.TimesOn, 300);
    EXPECT_EQ(s.ScreenLength, 23);
    EXPECT_EQ(s.TotalUploads, 40000 - 65536);
    EXPECT_EQ(s.TotalDownloads, 12);
    EXPECT_EQ(s.Comment, "A comment");
    EXPECT_EQ(s.MinutesUsedToday, 30);
    // From PCBOARD.SYS and the user file, the fields both kinds share.
    EXPECT_EQ(s.FirstName, "JOHN");
    EXPECT_EQ(s.ConnectBaud, "2400");
    EXPECT_EQ(s.Password, "PW");
    EXPECT_EQ(s.LastDateCalled, "12-20-93");
    EXPECT_EQ(s.ExpirationDate, "941231");
}

TEST_F(PcboardTest, UsersSysWriteBackChangesOnlyItsFields) {
    WriteKind2Files();
    WriteFile("PCBOARD.SYS", WithBytes(CallerPcboardSys(), 80, " AB "));
    ReadUsersSys(Session().Caller);
    EndOfSessionTimes();
    Session().Caller.MinutesDeducted = 10;
    WriteUsersSys(Session().Caller);

    std::string users = WithBytes(CallerUsersSys(), 39, Bytes({1}));
    users = WithBytes(users, 134, "13:05 ");
    users = WithBytes(users, 220, Le16(40));
    users = WithBytes(users, 222, Le16(34698));  // 31 December 1994
    EXPECT_EQ(ReadFile("USERS.SYS"), users);

    std::string pcb = WithBytes(CallerPcboardSys(), 54, Le16(12));
    pcb = WithBytes(pcb, 109, Le16(48));
    pcb = WithBytes(pcb, 80, " AB ");  // as read
    EXPECT_EQ(ReadFile("PCBOARD.SYS"), pcb);

    std::string user = CallerUserRecord();
    user = WithBytes(user, 25, Padded("AUSTIN, TX", 24));
    user = WithBytes(user, 61, Padded("512-555-0101", 13));
    user = WithBytes(user, 74, Padded("512-555-0102", 13));
    user = WithBytes(user, 98, "Y");
    user = WithBytes(user, 107, Bytes({110}));
    user = WithBytes(user, 108, Le16(300));
    user = WithBytes(user, 110, Bytes({23}));
    user = WithBytes(user, 111, Le16(40000));
    user = WithBytes(user, 113, Le16(12));
    user = WithBytes(user, 123, Padded("A comment", 30));
    EXPECT_EQ(ReadFile("USERS"), NeighbourRecord(1) + user + NeighbourRecord(3));
}

TEST_F(PcboardTest, ShortPcboardSysBesideUsersSysShowsTheMessage) {
    WriteKind2Files();
    WriteFile("PCBOARD.SYS", CallerPcboardSys().substr(0, 100));
    Console().SetCursor(5, 1);
    EXPECT_EQ(RunUntilEnd([] { ReadUsersSys(Session().Caller); }), 1);
    EXPECT_EQ(ScreenRow(5, 1, 25), "Error reading PCBOARD.SYS");
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(PcboardTest, UsersSysFailuresAreFatalWithoutAStage) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        int code;
    };
    const std::vector<Case> cases = {
        {"no PCBOARD.SYS", [&] { std::filesystem::remove(dir / "PCBOARD.SYS"); }, 53},
        {"no USERS.SYS", [&] { std::filesystem::remove(dir / "USERS.SYS"); }, 53},
        {"short USERS.SYS", [&] { WriteFile("USERS.SYS", CallerUsersSys().substr(0, 257)); }, 63},
        {"record past end", [&] { WriteFile("USERS", UsersFile(1)); }, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSession();
        std::filesystem::remove(dir / "PORTCO.ERR");
        WriteKind2Files();
        c.damage();
        EXPECT_EQ(RunUntilEnd([] { ReadUsersSys(Session().Caller); }), 1);
        ExpectFatal(c.code, 0);
    }
}

TEST_F(PcboardTest, DayNumberCountsTheWayTheBbsDoes) {
    struct Case {
        int year, month, day;
        int32_t days;
    };
    for (const Case c : {Case{1900, 1, 1, 1}, Case{1993, 3, 15, 34042}, Case{1994, 1, 1, 34334},
                         Case{1996, 12, 31, 35429}, Case{1993, 13, 15, 33983}, Case{1993, 0, 1, 33969}}) {
        EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
    }
    EXPECT_EQ(DayNumberOfYymmdd(""), 0);
    EXPECT_EQ(DayNumberOfYymmdd("930315"), 34042);
}

}  // namespace
}  // namespace kestrel::testing
