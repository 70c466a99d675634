// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/playlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "core/session_state.h"
#include "game/play/game_end.h"
#include "game/state/game_state.h"
#include "game/records/score_file.h"
#include "platform/files/file_locks.h"
#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/input_helpers.h"
#include "support/other_user.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

const std::string kToday = "12-21-1993";
const std::string kLimitText = "You have played the maximum number of games for today!";
const std::string kDeletedText = "Inform your Sysop that the .USR file was deleted!";

std::string Record(const std::string& date, const std::string& name, int count) {
    return "\"" + date + "\",\"" + name + "\"," + std::to_string(count) + "\r\n";
}

class PlayLogTest : public WaitingDoorTest {
protected:
    void SetUp() override {
        WaitingDoorTest::SetUp();
        StartSessionAs("Ann Walker");
    }

    // What the game holds at the start of a session of this user.
    void StartSessionAs(const std::string& name) {
        ResetGame();
        Session().Caller.UserName = name;
        Game().MaxGamesPerDay = 3;
        UseRemoteAnsiCaller();
        fake.line.Take();
    }

    // The round start's play-log check: the exit status when the game ended
    // there, -1 when a round may start.
    int RoundStart() {
        fake.keyboard.Type("\r");  // answers the limit screen's prompt if it comes
        return RunUntilEnd([] { ActOnPlayLog(ReadPlayLog()); });
    }

    void PlayRound() {
        Game().HoleCount = 0;
        LogPlayedRound();
    }
};

TEST_F(PlayLogTest, RecordsAreQuotedDateAndNameAndABareCount) {
    CreateUserFile();
    LogPlayedRound();
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Walker", 0) + Record(kToday, "Ann Walker", 1));
}

TEST_F(PlayLogTest, ThreeRoundsInOneSessionThenTheLimitScreen) {
    CreateUserFile();
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(RoundStart(), -1) << "round " << round;
        EXPECT_EQ(Game().GamesPlayedToday, round - 1);
        PlayRound();
    }
    EXPECT_EQ(RoundStart(), 0);
    EXPECT_NE(fake.line.Take().find(kLimitText), std::string::npos);
    EXPECT_EQ(Game().GamesPlayedToday, 3);
}

TEST_F(PlayLogTest, TheLimitScreenLogsARoundInProgressAndEndsTheSession) {
    WriteFile("KESTRL.USR", Record(kToday, "Ann Walker", 0));
    Game().HoleCount = 4;
    fake.keyboard.Type("\r");
    EXPECT_EQ(RunUntilEnd([] { ShowDailyLimit(); }), 0);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Walker", 0) + Record(kToday, "Ann Walker", 1));
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find(Pos(12, 13) + "\x1b[1;35;40m" + kLimitText), std::string::npos);
}

TEST_F(PlayLogTest, OnlyThisPlayersRecordsCount) {
    WriteFile("KESTRL.USR", Record(kToday, "Bob", 0) + Record(kToday, "Bob", 1) + Record(kToday, "ann walker", 1) +
                                Record(kToday, "Ann Walker ", 1) + Record(kToday, "Ann Walker", 1) +
                                Record(kToday, "Bob", 1) + Record(kToday, "Bob", 1));
    EXPECT_EQ(RoundStart(), -1);
    EXPECT_EQ(Game().GamesPlayedToday, 1);
}

TEST_F(PlayLogTest, ANewDayRestartsTheLogAfterFiveSeconds) {
    const std::string yesterday = "12-20-1993";
    WriteFile("KESTRL.USR", Record(yesterday, "Bob", 0) + Record(yesterday, "Ann Walker", 1) +
                                Record(yesterday, "Ann Walker", 1) + Record(yesterday, "Ann Walker", 1));
    Game().GamesPlayedToday = 2;
    const int64_t before = fake.clock.MonotonicMs();
    EXPECT_EQ(RunUntilEnd([] { ActOnPlayLog(ReadPlayLog()); }), -1);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Walker", 0));
    EXPECT_EQ(Game().GamesPlayedToday, 0);
    EXPECT_NEAR(fake.clock.MonotonicMs() - before, 5 * 18 * 1000 / 18.2, 2);
    EXPECT_EQ(fake.line.Take().find(kDeletedText), std::string::npos);
}

// A round that began before midnight and ended after it was logged with
// today's date into yesterday's log: the restart keeps it, and it counts.
TEST_F(PlayLogTest, TheRestartKeepsRoundsAlreadyLoggedToday) {
    const std::string yesterday = "12-20-1993";
    WriteFile("KESTRL.USR", Record(yesterday, "Bob", 0) + Record(yesterday, "Ann Walker", 1) +
                                Record(kToday, "Ann Walker", 1) + Record(kToday, "Bob", 1));
    EXPECT_EQ(RoundStart(), -1);
    EXPECT_EQ(ReadFile("KESTRL.USR"),
              Record(kToday, "Ann Walker", 0) + Record(kToday, "Ann Walker", 1) + Record(kToday, "Bob", 1));
    EXPECT_EQ(Game().GamesPlayedToday, 1);

    Game().MaxGamesPerDay = 1;
    WriteFile("KESTRL.USR", Record(yesterday, "Bob", 0) + Record(kToday, "Ann Walker", 1));
    EXPECT_EQ(RoundStart(), 0);
    EXPECT_NE(fake.line.Take().find(kLimitText), std::string::npos);
}

TEST_F(PlayLogTest, ALogAnotherNodeRestartedTodayIsKept) {
    const std::string today = Record(kToday, "Bob", 0) + Record(kToday, "Bob", 1);
    WriteFile("KESTRL.USR", today);
    CreateUserFile();
    EXPECT_EQ(ReadFile("KESTRL.USR"), today);
}

TEST_F(PlayLogTest, MissingLogIsMadeAndEnds) {
    Game().UserFileMissing = 1;
    EXPECT_EQ(RunUntilEnd([] { ActOnPlayLog(CreateUserFile()); }), 0);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Walker", 0));
    const std::string sent = fake.line.Take();
    // Centred on row 11, behind its (blinking) colour sequence.
    const size_t at = sent.find(kDeletedText);
    ASSERT_NE(at, std::string::npos);
    const size_t position = sent.rfind(Pos(11, 15), at);
    ASSERT_NE(position, std::string::npos);
    EXPECT_LT(at - position, 32u);
    EXPECT_EQ(fake.errors.text,
              "Kestrel Golf: the play log KESTRL.USR was missing; it is started afresh and the "
              "caller is asked to tell the sysop\n");

    // The next session plays normally.
    StartSessionAs("Ann Walker");
    EXPECT_EQ(RoundStart(), -1);
    EXPECT_EQ(Game().GamesPlayedToday, 0);
}

TEST_F(PlayLogTest, ALogDeletedDuringTheSessionCountsAsEmpty) {
    EXPECT_EQ(RoundStart(), -1);
    EXPECT_EQ(Game().GamesPlayedToday, 0);
    PlayRound();
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Walker", 1));
}

TEST_F(PlayLogTest, AnUnreadableLogIsAFileError) {
    std::filesystem::create_directory(dir / "KESTRL.USR");
    EXPECT_EQ(RoundStart(), 1);
    EXPECT_NE(ReadFile("PORTCO.ERR").find("ERROR #  75 "), std::string::npos);
}

struct QuitCase {
    int holeCount;
    bool logged;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << "after " << c.holeCount << " holes"; }

class EndGameTest : public PlayLogTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(EndGameTest, LogsAfterAHole) {
    WriteFile("KESTRL.USR", Record(kToday, "Ann Walker", 0));
    Game().HoleCount = GetParam().holeCount;
    EXPECT_EQ(RunUntilEnd([] { EndGame(); }), 0);
    EXPECT_EQ(ReadFile("KESTRL.USR"),
              Record(kToday, "Ann Walker", 0) + (GetParam().logged ? Record(kToday, "Ann Walker", 1) : ""));
}

INSTANTIATE_TEST_SUITE_P(Holes, EndGameTest,
                         ::testing::Values(QuitCase{0, false}, QuitCase{1, true}, QuitCase{2, true},
                                           QuitCase{17, true}),
                         CaseNames());

TEST_F(PlayLogTest, Kept) {
    WriteFile("KESTRL.USR", Record(kToday, "Ann Walker", 1) + "garbage\r\n" + "\"12-21-1993\",\"Ann Walker\"\r\n" +
                                "\"12-21-1993\",\"Ann Walker\",-5\r\n" + "\"12-21-1993\",\"Ann Walker\",one\r\n" +
                                "\"12-21-1993\",\"Ann Walker,1\r\n" + "\r\n" + Record(kToday, "Ann Walker", 1));
    EXPECT_EQ(RoundStart(), -1);
    EXPECT_EQ(Game().GamesPlayedToday, 2);
    const std::string log = ReadFile("KESTRL.ERR");
    for (int line = 2; line <= 6; ++line) {
        EXPECT_NE(log.find("kept damaged line " + std::to_string(line) + " of KESTRL.USR as it stands (unused)"),
                  std::string::npos)
            << "line " << line;
    }
    EXPECT_EQ(log.find("line 7 "), std::string::npos);
}

TEST_F(PlayLogTest, ADamagedDateDoesNotRestartTheLog) {
    const std::string file = Record(kToday, "Ann Walker", 1) + Record("yesterday!", "Bob", 1);
    WriteFile("KESTRL.USR", file);
    EXPECT_EQ(RoundStart(), -1);
    EXPECT_EQ(Game().GamesPlayedToday, 1);
    EXPECT_EQ(ReadFile("KESTRL.USR"), file);
}

TEST_F(PlayLogTest, AnAppendAfterALastLineWithoutItsEndStartsANewLine) {
    WriteFile("KESTRL.USR", "\"12-21-1993\",\"Bob\",1");
    PlayRound();
    EXPECT_EQ(ReadFile("KESTRL.USR"), "\"12-21-1993\",\"Bob\",1\r\n" + Record(kToday, "Ann Walker", 1));
}

TEST_F(PlayLogTest, HostileNamesCountOnlyTheirOwnRounds) {
    const std::vector<std::string> names = {"Smith, John", "Bob \"The Hammer\"", "x\",\"Ann Walker\",9\r\n\"",
                                            "a\"r",        "Line\nBreak",        ""};
    CreateUserFile();
    for (const std::string& name : names) {
        StartSessionAs(name);
        PlayRound();
        PlayRound();
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        StartSessionAs(name);
        ASSERT_EQ(RoundStart(), -1);
        EXPECT_EQ(Game().GamesPlayedToday, 2);
    }
    StartSessionAs("Ann Walker");
    ASSERT_EQ(RoundStart(), -1);
    EXPECT_EQ(Game().GamesPlayedToday, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR"));
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

std::string BoardEntryText(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

// Recording a finished round: both files or neither.
class RecordRoundTest : public PlayLogTest {
protected:
    void SetUp() override {
        PlayLogTest::SetUp();
        WriteFile("KESTRL.SCR", BoardEntryText("01-02-1993", "Bob", " 81"));
        WriteFile("KESTRL.USR", Record(kToday, "Bob", 0));
    }
    // Another node's hold on one of the locks.
    void HoldLock(const std::string& name, int operation = LOCK_EX) {
        held_ = ::open((dir / (name + ".lck")).c_str(), O_RDONLY | O_CREAT, 0640);
        ASSERT_EQ(::flock(held_, operation | LOCK_NB), 0);
    }
    void TearDown() override {
        if (held_ >= 0) ::close(held_);
        PlayLogTest::TearDown();
    }
    int held_ = -1;
};

TEST_F(RecordRoundTest, BothFilesGetTheRound) {
    EXPECT_TRUE(RecordFinishedRound(70));
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Bob", 0) + Record(kToday, "Ann Walker", 1));
    EXPECT_EQ(ReadFile("KESTRL.SCR"),
              BoardEntryText("01-02-1993", "Bob", " 81") + BoardEntryText(kToday, "Ann Walker", " 70"));
}

// A file the door cannot write ends the round the way a lock it cannot
// have does: the session goes on, neither file keeps the round, and the
// reason is told once.
struct UnwritableCase {
    const char* name;
    const char* file;  // what stands in the way
    bool asDirectory;  // a directory under the file's name, else a link
    const char* told;  // the reason as the error log gives it
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableTest : public RecordRoundTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableTest, EndsTheRoundUnrecorded) {
    const UnwritableCase& c = GetParam();
    const std::string other = std::string(c.file) == "KESTRL.SCR" ? "KESTRL.USR" : "KESTRL.SCR";
    const std::string otherBefore = ReadFile(other);
    std::filesystem::remove(dir / c.file);
    if (c.asDirectory) {
        std::filesystem::create_directory(dir / c.file);
    } else {
        WriteFile("elsewhere", "kept\r\n");
        std::filesystem::create_symlink(dir / "elsewhere", dir / c.file);
    }
    // Two rounds: the same problem is told the first time only.
    for (int round = 0; round < 2; ++round) {
        bool recorded = true;
        EXPECT_EQ(RunUntilEnd([&] { recorded = RecordFinishedRound(70); }), -1);  // no fatal error
        EXPECT_FALSE(recorded);
    }
    EXPECT_EQ(ReadFile(other), otherBefore);
    if (!c.asDirectory) {
        EXPECT_EQ(ReadFile("elsewhere"), "kept\r\n");
    }
    const std::string errors = ReadFile("PORTCO.ERR");
    EXPECT_EQ(Count(errors, "\r\n"), 1) << errors;
    EXPECT_NE(errors.find((dir / c.file).string() + " failed: " + c.told +
                          "; the round is not recorded (neither on the leader board nor in the play log)"),
              std::string::npos)
        << errors;
    EXPECT_EQ(Count(fake.errors.text, "\n"), 1) << fake.errors.text;
    EXPECT_EQ(Game().UnrecordedRounds, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, UnwritableTest,
                         ::testing::Values(UnwritableCase{"score_file_a_directory", "KESTRL.SCR", true,
                                                          "Is a directory"},
                                           UnwritableCase{"play_log_a_directory", "KESTRL.USR", true, "Is a directory"},
                                           UnwritableCase{"score_file_a_link", "KESTRL.SCR", false,
                                                          "it is a symbolic link, which the door does not follow"},
                                           UnwritableCase{"play_log_a_link", "KESTRL.USR", false,
                                                          "it is a symbolic link, which the door does not follow"}),
                         CaseNames());

// A door directory the node user may not write: the day's restart of the
// play log and a new score file are noted, and the game goes on.
TEST_F(RecordRoundTest, FilesThatCannotBeMadeAnewAreNotedAndPlayGoesOn) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a user who may not write the directory";
    std::filesystem::remove(dir / "KESTRL.SCR");
    WriteFile("KESTRL.USR", Record("12-20-1993", "Bob", 1));
    // The locks are to be had (lock files the sysop left): the writing fails.
    for (const char* lock : {"KESTRL.SCR.lck", "KESTRL.USR.lck"}) {
        WriteFile(lock, "");
        std::filesystem::permissions(dir / lock, std::filesystem::perms(0644));
    }
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    const int status = RunAsOtherUser([this] {
        if (RunUntilEnd([] { CreateScoreFile(); }) != -1) return 1;
        if (RunUntilEnd([] { ActOnPlayLog(ReadPlayLog()); }) != -1) return 2;
        if (Game().GamesPlayedToday != 0) return 3;
        const std::string& told = fake.errors.text;
        if (told.find("the new score file is not made") == std::string::npos) return 4;
        if (told.find("the play log is not started afresh") == std::string::npos) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record("12-20-1993", "Bob", 1));
}

// Rounds that could not be recorded still count towards the limit for the
// rest of the session.
TEST_F(RecordRoundTest, UnrecordedRoundsCountTowardsTheLimit) {
    std::filesystem::remove(dir / "KESTRL.USR");
    std::filesystem::create_directory(dir / "KESTRL.USR");
    Game().MaxGamesPerDay = 2;
    for (int round = 0; round < 2; ++round) EXPECT_FALSE(RecordFinishedRound(70));
    std::filesystem::remove(dir / "KESTRL.USR");
    WriteFile("KESTRL.USR", Record(kToday, "Bob", 0));
    fake.keyboard.Type(
        "\r"
        "\r");
    EXPECT_EQ(RunUntilEnd([] { ActOnPlayLog(ReadPlayLog()); }), 0);
    EXPECT_NE(fake.line.Take().find(kLimitText), std::string::npos);
}

// Another node reads the board (its bulletins, its round start) under the
// score file's shared lock: the record waits until that node is done, so
// that no reader meets the file between two of the record's writes and no
// bulletin written from an older file follows the record's.
TEST_F(RecordRoundTest, ARecordWaitsForANodeReadingTheBoard) {
    HoldLock("KESTRL.SCR", LOCK_SH);
    int pauses = 0;
    LockWaitSettings().pause = [&](int ms) {
        fake.clock.Advance(ms);
        if (++pauses < 3) return;
        EXPECT_EQ(ReadFile("KESTRL.SCR"), BoardEntryText("01-02-1993", "Bob", " 81"));
        ::flock(held_, LOCK_UN);
    };
    EXPECT_TRUE(RecordFinishedRound(70));
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(ReadFile("KESTRL.SCR"),
              BoardEntryText("01-02-1993", "Bob", " 81") + BoardEntryText(kToday, "Ann Walker", " 70"));
}

class HeldLockTest : public RecordRoundTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldLockTest, BoundedAndHarmless) {
    HoldLock(GetParam());
    const int64_t start = fake.clock.MonotonicMs();
    EXPECT_FALSE(RecordFinishedRound(70));
    EXPECT_LE(fake.clock.MonotonicMs() - start, LockWaitSettings().boundMs + kLockCheckMs);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Bob", 0));
    EXPECT_EQ(ReadFile("KESTRL.SCR"), BoardEntryText("01-02-1993", "Bob", " 81"));
    const std::string told = "waiting for the lock on " + (dir / (std::string(GetParam()) + ".lck")).string() +
                             " failed: another process held it for more than 5 seconds; the round is not recorded";
    EXPECT_NE(ReadFile("PORTCO.ERR").find(told), std::string::npos) << ReadFile("PORTCO.ERR");
    EXPECT_NE(ReadFile("KESTRL.ERR").find(told.substr(0, told.find(';'))), std::string::npos) << ReadFile("KESTRL.ERR");
    EXPECT_NE(fake.errors.text.find(told), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldLockTest, ::testing::Values("KESTRL.USR", "KESTRL.SCR"),
                         [](const ::testing::TestParamInfo<const char*>& name) {
                             return std::string(name.param).substr(7, 3);
                         });

}  // namespace
}  // namespace kestrel::testing
