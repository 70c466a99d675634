// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/ending/session_end.h"

#include "core/session_state.h"
#include "platform/files/line_readers.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class SessionEndTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        UseRemoteAnsiCaller();
        SessionState& s = Session();
        s.ProgramName = "Kestrel Golf";
        s.BbsName = " Nightjar BBS ";
        s.DropFileKind = 5;  // nothing to write back unless a test says so
    }
};

TEST_F(SessionEndTest, GoodbyeWithAnsiIsCentredAndColoured) {
    EXPECT_EQ(RunUntilEnd([] { EndSession("y"); }), 0);
    const std::string sent = fake.line.Take();
    // "Thank you for using Kestrel Golf" is 32 characters: column 24.
    EXPECT_NE(sent.find(Pos(2, 24) + "\x1b[1;33;40mThank you for using " + kResetSeq + "\x1b[1;31;40mKestrel Golf" +
                        kResetSeq + "\x1b[1;33;40m" + kResetSeq),
              std::string::npos);
    EXPECT_NE(sent.find("\x1b[1;35;40mNightjar BBS" + kResetSeq + "\x1b[1;36;40m reloads." + kResetSeq),
              std::string::npos);
    EXPECT_EQ(fake.line.closeCount, 1);
}

TEST_F(SessionEndTest, GoodbyeWithoutAnsiIsPaddedWithBlanks) {
    Session().Caller.AnsiDetected = 0;
    RunUntilEnd([] { EndSession("Y"); });
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find("\r\n" + std::string(24, ' ') + "Thank you for using Kestrel Golf\r\n"), std::string::npos);
    // Measured from "Please wait while  Nightjar BBS  RELOADS." (41 characters).
    EXPECT_NE(sent.find(std::string(19, ' ') + "Please wait while Nightjar BBS reloads. \r\n"), std::string::npos);
}

TEST_F(SessionEndTest, SilentEndSendsNothingButWritesTheDropFile) {
    Session().DropFileKind = 3;
    Session().Caller.DropFilePath = "DOOR.SYS";
    Session().Caller.ComPortText = "COM1:";
    EXPECT_EQ(RunUntilEnd([] { EndSession("N"); }), 0);
    EXPECT_EQ(fake.line.Take(), "");
    EXPECT_EQ(ReadFile("DOOR.SYS").substr(0, 7), "COM1:\r\n");
    EXPECT_EQ(fake.line.closeCount, 1);
}

TEST_F(SessionEndTest, KindsWithoutAWriterWriteNothingAndShowNoError) {
    for (int kind : {5, 9}) {
        Session().DropFileKind = static_cast<int16_t>(kind);
        RunUntilEnd([] { EndSession("N"); });
        EXPECT_EQ(ScreenRow(20, 20, 46), std::string(27, ' ')) << kind;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(SessionEndTest, UnknownKindShowsTheWriteError) {
    Session().DropFileKind = 0;
    RunUntilEnd([] { EndSession("N"); });
    EXPECT_EQ(ScreenRow(20, 20, 46), "Error writing System File!!");
}

TEST_F(SessionEndTest, LocalRunSaysReturningAndWritesNothing) {
    SessionState& s = Session();
    s.StartedLocal = true;
    s.Caller.LocalMode = 1;
    s.DropFileKind = 3;
    s.Caller.DropFilePath = "DOOR.SYS";
    RunUntilEnd([] { EndSession("Y"); });
    bool found = false;
    for (int row = 1; row <= 23; ++row) found |= ScreenRow(row).rfind("Returning you to DOS", 0) == 0;
    EXPECT_TRUE(found);
    EXPECT_FALSE(std::filesystem::exists(dir / "DOOR.SYS"));
}

TEST_F(SessionEndTest, FatalErrorShowsLogsAndReleasesTheLine) {
    EXPECT_EQ(RunUntilEnd([] { ReportFatalError(ErrorCode::FileNotFound, ErrorPlace::DoorSys); }), 1);
    EXPECT_EQ(ScreenRow(20, 20, 50), "File not found  Aborting.......");
    EXPECT_EQ(AttrAt(20, 20), 0x8c);  // blinking light red
    EXPECT_EQ(AttrAt(20, 40), 0x0f);
    // The report waited two seconds: 13:05:09 + 2.
    EXPECT_EQ(ReadFile("PORTCO.ERR"), "Portico: ERROR #  53  in Line 30  ON 12-21-1993 AT 13:05:11\r\n");
    // The caller hears one plain line and nothing else.
    EXPECT_EQ(fake.line.Take(), "\r\nThe game has a problem and must end; please tell the sysop.\r\n");
    EXPECT_EQ(fake.errors.text, "Portico: ERROR #  53  in Line 30  ON 12-21-1993 AT 13:05:11\n");
    EXPECT_EQ(fake.line.closeCount, 1);
}

TEST_F(SessionEndTest, FatalErrorSendsNothingOnALostLine) {
    fake.line.carrierLost = true;
    RunUntilEnd([] { ReportFatalError(ErrorCode::DiskFull, ErrorPlace::ScoreFile); });
    EXPECT_EQ(fake.line.Take(), "");
}

TEST_F(SessionEndTest, FatalFileErrorSaysWhatFailedWhereAndWhy) {
    RunUntilEnd([] {
        ReportFatalError(ErrorCode::DiskFull, ErrorPlace::ScoreFile,
                         FaultDetail{"writing", "/bbs/door/KESTRL.SCR", "No space left on device"});
    });
    const std::string detail = "Kestrel Golf: writing /bbs/door/KESTRL.SCR failed: No space left on device";
    EXPECT_EQ(ScreenRow(20, 20, 45), "Disk Full  Aborting.......");
    EXPECT_EQ(ScreenRow(22, 1, static_cast<int>(detail.size())), detail);
    EXPECT_EQ(ReadFile("PORTCO.ERR"),
              "Portico: ERROR #  61  in Line 0  ON 12-21-1993 AT 13:05:11\r\n" + detail + "\r\n");
    EXPECT_EQ(fake.errors.text, "Portico: ERROR #  61  in Line 0  ON 12-21-1993 AT 13:05:11\n" + detail + "\n");
}

TEST_F(SessionEndTest, TheFailureOfAFileOperationIsTheDetail) {
    // A read-only file system and a refused permission share code 70; the
    // reason tells them apart.
    FileResult error;
    std::string contents;
    ASSERT_FALSE(ReadWholeFile("NOSUCH/KESTRL.SCR", contents, error));
    RunUntilEnd([&] { ReportFatalError(error, ErrorPlace::ScoreFile); });
    EXPECT_NE(ReadFile("PORTCO.ERR")
                  .find("\r\nKestrel Golf: opening " + (dir / "NOSUCH/KESTRL.SCR").string() +
                        " failed: No such file or directory\r\n"),
              std::string::npos)
        << ReadFile("PORTCO.ERR");
}

// A failure carries its own detail: reported after a later failure, it
// still names its own file, and each report names its own.
TEST_F(SessionEndTest, EachFailureReportsItsOwnFile) {
    std::string contents;
    FileResult scoresRead;
    FileResult playLogRead;
    ASSERT_FALSE(ReadWholeFile("NOSUCH/KESTRL.SCR", contents, scoresRead));
    ASSERT_FALSE(ReadWholeFile("NOSUCH/KESTRL.USR", contents, playLogRead));
    RunUntilEnd([&] { ReportFatalError(scoresRead, ErrorPlace::ScoreFile); });
    RunUntilEnd([&] { ReportFatalError(playLogRead, ErrorPlace::PlayLog); });  // two seconds on
    const std::string where = (dir / "NOSUCH").string();
    EXPECT_EQ(ReadFile("PORTCO.ERR"),
              "Portico: ERROR #  53  in Line 0  ON 12-21-1993 AT 13:05:11\r\n"
              "Kestrel Golf: opening " +
                  where +
                  "/KESTRL.SCR failed: No such file or directory\r\n"
                  "Portico: ERROR #  53  in Line 0  ON 12-21-1993 AT 13:05:13\r\n"
                  "Kestrel Golf: opening " +
                  where + "/KESTRL.USR failed: No such file or directory\r\n");
}

TEST_F(SessionEndTest, AHostileDetailIsEscapedAndCutToTwoRows) {
    const std::string path = "/bbs/\x1b[2J" + std::string(300, 'x');
    RunUntilEnd([&] {
        ReportFatalError(ErrorCode::DeviceIoError, ErrorPlace::ScoreFile,
                         FaultDetail{"writing", path, "Input/output error"});
    });
    const std::string log = ReadFile("PORTCO.ERR");
    EXPECT_NE(log.find("/bbs/\\x1B[2Jxxx"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(ScreenRow(21), std::string(80, ' '));  // nothing scrolled up
}

TEST_F(SessionEndTest, AnErrorLogThatCannotBeWrittenIsToldOnStandardError) {
    std::filesystem::create_directory(dir / "PORTCO.ERR");
    RunUntilEnd([] { ReportFatalError(ErrorCode::FileNotFound, ErrorPlace::DoorSys); });
    EXPECT_NE(fake.errors.text.find("Kestrel Golf: opening " + (dir / "PORTCO.ERR").string() +
                                    " failed: Is a directory"),
              std::string::npos)
        << fake.errors.text;
}

TEST_F(SessionEndTest, AnErrorLogLinkIsNeverFollowed) {
    WriteFile("target", "system file\n");
    std::filesystem::create_symlink(dir / "target", dir / "PORTCO.ERR");
    RunUntilEnd([] { ReportFatalError(ErrorCode::FileNotFound, ErrorPlace::DoorSys); });
    EXPECT_EQ(ReadFile("target"), "system file\n");
    EXPECT_NE(fake.errors.text.find("symbolic link"), std::string::npos) << fake.errors.text;
}

TEST_F(SessionEndTest, FatalErrorWaitEndsEarlyOnAKeyAndLogsAppend) {
    WriteFile("PORTCO.ERR", "older line\r\n");
    fake.keyboard.Type("x", 500);
    RunUntilEnd([] { ReportFatalError(static_cast<ErrorCode>(99), static_cast<ErrorPlace>(-4)); });
    EXPECT_EQ(ScreenRow(20, 20, 34), "Undefined error");
    EXPECT_EQ(ReadFile("PORTCO.ERR"), "older line\r\nPortico: ERROR #  99  in Line-4  ON 12-21-1993 AT 13:05:09\r\n");
}

// The places' numbers are what the sysop has always read in PORTCO.ERR.
TEST(ErrorPlace, EachPlaceKeepsItsLogNumber) {
    const std::pair<ErrorPlace, int> places[] = {
        {ErrorPlace::Configuration, 0}, {ErrorPlace::ComPort, 0},   {ErrorPlace::DisplayFile, 0},
        {ErrorPlace::ScoreFile, 0},     {ErrorPlace::PlayLog, 0},   {ErrorPlace::RandomSource, 0},
        {ErrorPlace::UsersSys, 0},      {ErrorPlace::CallInfo, 20}, {ErrorPlace::DoorSys, 30},
        {ErrorPlace::Door32Sys, 32},    {ErrorPlace::DorInfo, 40},  {ErrorPlace::GtUser, 45},
        {ErrorPlace::PcboardSys, 50},   {ErrorPlace::TriBbs, 73},   {ErrorPlace::UserInfo, 75},
        {ErrorPlace::CallerLine, 90},   {ErrorPlace::SfDoors, 120}, {ErrorPlace::Chain, 130},
    };
    for (const auto& [place, number] : places) EXPECT_EQ(PlaceNumber(place), number);
}

// The codes' numbers are what the sysop has always read in PORTCO.ERR.
TEST(ErrorCode, EachCodeKeepsItsLogNumber) {
    const std::pair<ErrorCode, int> codes[] = {
        {ErrorCode::None, 0},
        {ErrorCode::IllegalFunctionCall, 5},
        {ErrorCode::Overflow, 6},
        {ErrorCode::OutOfMemory, 7},
        {ErrorCode::FileNotFound, 53},
        {ErrorCode::DeviceIoError, 57},
        {ErrorCode::DiskFull, 61},
        {ErrorCode::InputPastEnd, 62},
        {ErrorCode::BadRecordNumber, 63},
        {ErrorCode::BadFileName, 64},
        {ErrorCode::TooManyFiles, 67},
        {ErrorCode::DeviceUnavailable, 68},
        {ErrorCode::PermissionDenied, 70},
        {ErrorCode::PathFileAccessError, 75},
        {ErrorCode::PathNotFound, 76},
    };
    for (const auto& [code, number] : codes) EXPECT_EQ(ErrorNumber(code), number);
}

TEST(ErrorMessage, KnownAndUnknownCodes) {
    EXPECT_EQ(ErrorMessage(ErrorCode::Overflow), "Overflow");
    EXPECT_EQ(ErrorMessage(ErrorCode::InputPastEnd), "Input Past End");
    EXPECT_EQ(ErrorMessage(ErrorCode::PathNotFound), "Path not found");
    EXPECT_EQ(ErrorMessage(static_cast<ErrorCode>(8)), "Undefined error");
}

}  // namespace
}  // namespace kestrel::testing
