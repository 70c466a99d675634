// SPDX-License-Identifier: GPL-2.0-or-later
// Whole games in process: the real main routine from start-up to the end of
// the session, a caller on DOOR.SYS typing on the fake line, forced rolls.
#include "game/play/round.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "core/comport.h"
#include "core/session_state.h"
#include "session/startup/startup.h"
#include "session/ending/carrier_loss.h"
#include "game/state/game_state.h"
#include "game/game_helpers.h"
#include "platform/screen/console.h"
#include "platform/files/file_locks.h"
#include "platform/host/signals.h"
#include "support/case_names.h"
#include "support/signal_scope.h"

namespace kestrel::testing {
namespace {

const std::string kToday = "12-21-1993";
const std::string kLimitText = "You have played the maximum number of games for today!";
const std::string kDeletedText = "Inform your Sysop that the .USR file was deleted!";
const std::string kScoreCardQuestion = " Would you like to view the score card Y/n ? ";
const std::string kAnotherGameQuestion = " Would you like to play another game Y/n ? ";
const std::string kClear = "\x1b[2J";

std::string Record(const std::string& date, const std::string& name, int count) {
    return "\"" + date + "\",\"" + name + "\"," + std::to_string(count) + "\r\n";
}

std::string Entry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

// One hole as the caller plays it: the keys typed and the rolls behind them.
struct HolePlay {
    std::string keys;
    std::vector<int> rolls;
    int score = 0;
    int putts = 0;
};

// A hole of `drives` topped drivers (50 yards, never on the green), a 4 iron
// onto the green 13 feet out, then `putts` putts (1 to 3) to hole it.
HolePlay Hole(int drives, int putts, const std::string& iron = "4I") {
    HolePlay hole;
    for (int k = 0; k < drives; ++k) {
        hole.keys += "1W";
        hole.rolls.push_back(4);
    }
    hole.keys += iron;
    hole.rolls.push_back(1);
    if (putts == 1) {  // strength 6, roll 1: 13 feet drop
        hole.keys += "6";
        hole.rolls.push_back(1);
    } else if (putts == 2) {  // strength 4 to 3 feet, then strength 2 drops it
        hole.keys += "42";
        hole.rolls.insert(hole.rolls.end(), {1, 1});
    } else {  // 13 -> 3 -> 1 -> in
        hole.keys += "411";
        hole.rolls.insert(hole.rolls.end(), {1, 3, 1});
    }
    hole.score = drives + 1 + putts;
    hole.putts = putts;
    return hole;
}

// A round of 2s: a 4 iron and one putt on every hole.
std::vector<HolePlay> QuickRound() { return std::vector<HolePlay>(18, Hole(0, 1)); }

class RoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        WriteRemoteDoor("0\r\n3\r\nBLT5\r\n");
        WriteOldPlayLog();
    }

    // A fresh process: session and events as at program start; the files
    // of the door directory stay. DOOR.SYS is reinstalled (the game writes
    // it back with less time).
    void NewSession(const std::string& userName = "Ann Player") {
        ResetSession();
        ResetCarrierLostEvent();
        ClearHangupSignal();
        fake.line.carrierLost = false;
        WriteFile("DOOR.SYS", DoorSys(userName));
        sessionStart_ = fake.line.output.size();
    }

    // The caller answers the ANSI query (after start-up's purge) and types.
    void CallerAnswersAnsi() { fake.line.Send("\x1b[1;1R", 1000); }
    void CallerTypes(const std::string& keys) { fake.line.Send(keys, 2000); }

    void Play(const std::vector<HolePlay>& holes) {
        for (const HolePlay& hole : holes) {
            CallerTypes(hole.keys);
            ForceRolls(hole.rolls);
        }
    }

    // Past the title, with no instructions, to the first tee.
    void CallerGoesToTheFirstTee() {
        CallerAnswersAnsi();
        CallerTypes(
            "\r"
            "n");
    }

    // A round of 2s from the title, then the score card, no more games and
    // the credits.
    void CallerPlaysAQuickRound() {
        CallerGoesToTheFirstTee();
        Play(QuickRound());
        CallerTypes(
            "y"
            "\r"
            "n"
            "\r");
    }

    int RunGame() {
        const int status = RunUntilEnd([] { RunKestrelGolf(); });
        sent_ = fake.line.output.substr(sessionStart_);
        return status;
    }

    // The caller's screen as it stood just before a screen clear ahead of
    // the marker text: the nearest one, or the one clearsBack clears back.
    std::vector<std::string> ScreenBefore(const std::string& marker, int clearsBack = 1) const {
        const size_t at = sent_.find(marker);
        EXPECT_NE(at, std::string::npos) << "never sent: " << marker;
        size_t clear = at;
        for (int k = 0; k < clearsBack; ++k) clear = sent_.rfind(kClear, clear - 1);
        LocalConsole screen;
        screen.Write(sent_.substr(0, clear));
        std::vector<std::string> rows(24);
        for (int row = 1; row <= 23; ++row) {
            for (int col = 1; col <= 80; ++col) rows[row] += static_cast<char>(screen.ReadCell(row, col).ch);
        }
        return rows;
    }

    std::string sent_;

private:
    size_t sessionStart_ = 0;
};

TEST_F(RoundTest, AWholeRoundFromTheTitleToTheCredits) {
    WriteFile("KESTRL.SCR", Entry("01-02-1993", "Bob", " 81") + Entry("01-03-1993", "Cy", " 64"));
    CallerGoesToTheFirstTee();  // the title, no instructions
    // A wedge from the tee, a digit and a lone Enter do nothing; a club in
    // lower case plays.
    std::vector<HolePlay> holes = {Hole(0, 1), Hole(0, 2), Hole(1, 2), Hole(0, 1), Hole(1, 3), Hole(1, 1),
                                   Hole(0, 1), Hole(1, 2), Hole(1, 1), Hole(0, 2), Hole(0, 1), Hole(1, 2),
                                   Hole(1, 1), Hole(0, 1), Hole(2, 2), Hole(0, 2), Hole(0, 1), Hole(8, 1)};
    holes[0].keys =
        "PW"
        "1\r"
        "\r" +
        holes[0].keys;
    holes[1] = Hole(0, 2, "4i");
    Play(holes);
    CallerTypes(
        "y"
        "\r"
        "n"
        "\r");  // the score card, Enter, no more games, the credits
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(RollsLeft(), 0u);

    // Shots roll four sides, putts three, and nothing else was rolled.
    std::vector<int> sides;
    for (const HolePlay& hole : holes) {
        sides.insert(sides.end(), hole.score - hole.putts, 4);
        sides.insert(sides.end(), hole.putts, 3);
    }
    EXPECT_EQ(rollSides, sides);

    // The scorecard: hole scores under their pars, the totals under 35, 36, 71.
    int front = 0, back = 0;
    for (int k = 0; k < 9; ++k) front += holes[k].score;
    for (int k = 9; k < 18; ++k) back += holes[k].score;
    ASSERT_EQ(front, 28);
    ASSERT_EQ(back, 34);
    const auto card = ScreenBefore(kScoreCardQuestion);
    EXPECT_EQ(card[17].substr(4, 18), "Par For The Course");
    EXPECT_EQ(card[19].substr(4, 10), "Ann Player");
    for (int hole = 1; hole <= 18; ++hole) {
        const size_t column = hole <= 9 ? 28 + 2 * hole : 33 + 2 * hole;
        // Each hole keeps to its two columns: a 10 fills both with its digits.
        const int score = holes[hole - 1].score;
        EXPECT_EQ(card[19].substr(column - 1, 2), (score < 10 ? " " : "") + std::to_string(score)) << "hole " << hole;
    }
    EXPECT_EQ(card[19].substr(48, 3), " 28");
    EXPECT_EQ(card[19].substr(71, 3), " 34");
    EXPECT_EQ(card[19].substr(75, 3), " 62");
    // The lines before the front-nine and the back-nine totals stand, also
    // beside hole 18's 10.
    EXPECT_EQ(card[19][47], card[17][47]);
    EXPECT_EQ(card[19][70], card[17][70]);
    EXPECT_EQ(card[19][70], '\xb3');
    EXPECT_EQ(card[13].substr(20, 43), "Nice round - this could be a course record!");
    // Hole 18's 10 is told whole: its " !" follows the second digit.
    EXPECT_EQ(Count(sent_, Pos(13, 48)), 1);
    const size_t told = sent_.find(Pos(13, 48));
    ASSERT_NE(told, std::string::npos);
    EXPECT_NE(sent_.substr(told - 40, 40).find(" 10"), std::string::npos) << sent_.substr(told - 40, 60);
    // No tee is announced after the last hole.
    EXPECT_EQ(Count(sent_, "You have the honor on hole"), 17);
    EXPECT_EQ(card[12].substr(5, 8), "Hole  18");

    // The board: the new player added at the end of the file, shown best first.
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry("01-02-1993", "Bob", " 81") + Entry("01-03-1993", "Cy", " 64") +
                                          Entry(kToday, "Ann Player", " 62"));
    const auto board = ScreenBefore(kAnotherGameQuestion, 2);  // the bulletins clear too
    EXPECT_EQ(board[6].substr(19, 10) + "|" + board[6].substr(54, 3),
              "Ann Player|"
              " 62");
    EXPECT_EQ(board[7].substr(19, 2) + "|" + board[7].substr(54, 3),
              "Cy|"
              " 64");
    EXPECT_EQ(board[8].substr(19, 3) + "|" + board[8].substr(54, 3),
              "Bob|"
              " 81");
    EXPECT_EQ(board[9], Blanks(80));

    // The log of an earlier day was restarted before the round, which then
    // counted once.
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Player", 0) + Record(kToday, "Ann Player", 1));

    // Both bulletins, byte for byte.
    const std::string esc = "\x1b";
    const std::string rule(50, '_');
    std::string ansi = "\r\n" + Blanks(35) + esc + "[0;35;1mKESTREL GOLF\r\n" + Blanks(33) + esc +
                       "[50;36mLeader Board\r\n" + Blanks(15) + esc + "[0;37m" + rule + "\r\n\r\n";
    std::string plain = "\r\n" + Blanks(35) + "KESTREL GOLF\r\n" + Blanks(33) + "Leader Board\r\n" + Blanks(15) + rule +
                        "\r\n\r\n";
    const std::vector<std::pair<std::string, std::string>> lines = {{"Ann Player", " 62"},
                                                                    {"Cy", " 64"},
                                                                    {"Bob", " 81"}};
    for (size_t k = 0; k < 15; ++k) {
        std::string name = k < lines.size() ? lines[k].first : "";
        name.resize(20, ' ');
        const std::string score = k < lines.size() ? lines[k].second : "";
        ansi += Blanks(16) + esc + "[0;35;1m" + name + Blanks(25) + esc + "[50;36m" + score + "\r\n";
        plain += Blanks(16) + name + Blanks(25) + score + "\r\n";
    }
    ansi += "\r\n";
    plain += "\r\n";
    EXPECT_EQ(ReadFile("BLT5G"), ansi);
    EXPECT_EQ(ReadFile("BLT5"), plain);

    // The credits, the goodbye, DOOR.SYS back with the time used.
    EXPECT_NE(sent_.find("The Nightjar BBS"), std::string::npos);
    EXPECT_NE(sent_.find("Thank you for using "), std::string::npos);
    const std::string doorSys = ReadFile("DOOR.SYS");
    EXPECT_NE(doorSys.find("\r\nAnn Player\r\n"), std::string::npos);
    EXPECT_EQ(doorSys.find("\r\n3600\r\n60\r\n"), std::string::npos) << "no time used:\n" << doorSys;
    EXPECT_FALSE(std::filesystem::exists(dir / "PORTCO.ERR"));
    EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR"));
}

struct QuitCase {
    const char* what;
    std::vector<HolePlay> before;  // holes or shots played before the Q
    std::string quit;
    bool logged;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.what; }

class QuitTest : public RoundTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, CountsAfterAHole) {
    const QuitCase& c = GetParam();
    const std::string board = Entry("01-02-1993", "Ann Player", " 70");
    WriteFile("KESTRL.SCR", board);
    CallerGoesToTheFirstTee();
    Play(c.before);
    CallerTypes(c.quit + "\r");  // the credits' key
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(RollsLeft(), 0u);
    EXPECT_EQ(ReadFile("KESTRL.USR"),
              Record(kToday, "Ann Player", 0) + (c.logged ? Record(kToday, "Ann Player", 1) : ""));
    EXPECT_EQ(ReadFile("KESTRL.SCR"), board);  // no finished round, no score
    EXPECT_EQ(Count(sent_, "Nice round"), 0);
    EXPECT_NE(sent_.find("Supported by"), std::string::npos);
    EXPECT_NE(sent_.find("Thank you for using "), std::string::npos);
}

HolePlay TwoShots() {
    HolePlay shots;
    shots.keys =
        "1W"
        "3w";
    shots.rolls = {2, 2};
    return shots;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, QuitTest,
    ::testing::Values(QuitCase{"on the first tee", {}, "Q\r", false},
                      QuitCase{"during the first hole", {TwoShots()}, "q\r", false},
                      QuitCase{"on the second tee", {Hole(0, 1)}, "Q\r", true},
                      QuitCase{"during the third hole", {Hole(0, 1), Hole(1, 2), TwoShots()}, "q\r", true}),
    [](const ::testing::TestParamInfo<QuitCase>& moment) {
        std::string name = moment.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// However a session ends, a round with a finished hole counts toward the
// daily limit; a round without one does not.
enum class SessionEnd { HangUp, TermSignal, SysopF8, KeyboardTimeOut, TimeExpired };

struct EndCase {
    const char* what;
    SessionEnd how;
    bool holeFinished;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class SessionEndCountTest : public RoundTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndCountTest, Count) {
    const EndCase& c = GetParam();
    SignalScope signals;
    const std::string board = Entry("01-02-1993", "Ann Player", " 70");
    WriteFile("KESTRL.SCR", board);
    if (c.how == SessionEnd::TimeExpired) {
        std::string doorSys = DoorSys("Ann Player");
        const size_t at = doorSys.find("\r\n3600\r\n60\r\n");
        ASSERT_NE(at, std::string::npos);
        doorSys.replace(at, 12, "\r\n120\r\n2\r\n");
        WriteFile("DOOR.SYS", doorSys);
    }
    CallerGoesToTheFirstTee();
    if (c.holeFinished) Play({Hole(0, 1)});
    // The first shot of the next hole: a topped driver.
    CallerTypes("1W");
    int drawn = 0;
    const int signalAt = c.holeFinished ? 3 : 1;  // after the hole's rolls
    std::vector<int> queue = c.holeFinished ? std::vector<int>{1, 1, 4} : std::vector<int>{4};
    SetRollSourceForTesting([&, queue](int) {
        ++drawn;
        if (c.how == SessionEnd::TermSignal && drawn == signalAt) raise(SIGTERM);
        return drawn <= static_cast<int>(queue.size()) ? queue[static_cast<size_t>(drawn - 1)] : 1;
    });
    if (c.how == SessionEnd::HangUp) fake.line.HangUpAfter(120'000);
    if (c.how == SessionEnd::SysopF8) fake.keyboard.Type(std::string("\0", 1) + static_cast<char>(66), 120'000);
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(ReadFile("KESTRL.USR"),
              Record(kToday, "Ann Player", 0) + (c.holeFinished ? Record(kToday, "Ann Player", 1) : ""));
    EXPECT_EQ(ReadFile("KESTRL.SCR"), board);
    EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR")) << ReadFile("KESTRL.ERR");
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionEndCountTest,
                         ::testing::Values(EndCase{"hang_up_after_a_hole", SessionEnd::HangUp, true},
                                           EndCase{"hang_up_on_the_first_hole", SessionEnd::HangUp, false},
                                           EndCase{"termination_signal_after_a_hole", SessionEnd::TermSignal, true},
                                           EndCase{"sysop_F8_after_a_hole", SessionEnd::SysopF8, true},
                                           EndCase{"keyboard_time_out_after_a_hole", SessionEnd::KeyboardTimeOut, true},
                                           EndCase{"keyboard_time_out_on_the_first_hole", SessionEnd::KeyboardTimeOut,
                                                   false},
                                           EndCase{"time_expired_after_a_hole", SessionEnd::TimeExpired, true}),
                         [](const ::testing::TestParamInfo<EndCase>& end) { return std::string(end.param.what); });

// A bulletin directory that is not there costs the caller nothing: the
// round counts, the goodbye comes, the drop file is written back.
TEST_F(RoundTest, AMissingBulletinDirectoryEndsTheSessionAsUsual) {
    WriteRemoteDoor("0\r\n3\r\nnowhere\\BLT5\r\n");
    CallerPlaysAQuickRound();
    EXPECT_EQ(RunGame(), 0);
    EXPECT_NE(sent_.find("Thank you for using "), std::string::npos);
    EXPECT_NE(ReadFile("DOOR.SYS").find("\r\nAnn Player\r\n"), std::string::npos);
    EXPECT_EQ(Count(ReadFile("KESTRL.USR"), Record(kToday, "Ann Player", 1)), 1);
    // One note for each of the three bulletins.
    EXPECT_EQ(Count(ReadFile("PORTCO.ERR"), (dir / "nowhere").string()), 3) << ReadFile("PORTCO.ERR");
    EXPECT_EQ(Count(ReadFile("KESTRL.ERR"), (dir / "nowhere").string()), 3) << ReadFile("KESTRL.ERR");
}

// Another node holds the play log's lock for good. The caller hangs up
// while this node waits for it: the session ends at once as after any lost
// carrier, with the drop file written back.
TEST_F(RoundTest, AHangUpDuringALockWaitEndsTheSessionAsUsual) {
    const int held = ::open((dir / "KESTRL.USR.lck").c_str(), O_RDONLY | O_CREAT, 0640);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    CallerGoesToTheFirstTee();  // to the first round start, which reads the play log
    int64_t hungUpAt = -1;
    int pauses = 0;
    LockWaitSettings().pause = [&](int ms) {
        fake.clock.Advance(ms);
        if (++pauses == 10) {  // half a second into the wait
            fake.line.carrierLost = true;
            hungUpAt = fake.clock.MonotonicMs();
        }
    };
    EXPECT_EQ(RunGame(), 0);
    ::close(held);
    ASSERT_GE(hungUpAt, 0) << "the hang-up came outside the wait";
    EXPECT_LE(fake.clock.MonotonicMs() - hungUpAt, 2 * kLockCheckMs + 1000);
    EXPECT_NE(ScreenRow(10, 20, 35).find("Carrier lost"), std::string::npos) << ScreenRow(10);
    EXPECT_NE(ReadFile("DOOR.SYS").find("\r\nAnn Player\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile("KESTRL.USR"), "\"01-01-1990\",\"Placeholder\",0\r\n");
}

// Another node holds the score file's lock for two seconds at the round's
// start: the caller reads "Please wait..." meanwhile, not a blank screen,
// and the row is cleared when the game screen follows.
TEST_F(RoundTest, ALockWaitAtTheStartSaysPleaseWait) {
    WriteFile("KESTRL.SCR", "\"12-20-1993\"\r\n\"Bob\"\r\n\" 81\"\r\n");  // the first lock is the round's
    const int held = ::open((dir / "KESTRL.SCR.lck").c_str(), O_RDONLY | O_CREAT, 0640);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    CallerGoesToTheFirstTee();
    CallerTypes(
        "q"
        "\r");
    CallerTypes(
        "y"
        "\r"
        "n"
        "\r");
    int64_t waitStart = -1;
    std::string sentDuringTheWait;
    LockWaitSettings().pause = [&](int ms) {
        if (waitStart < 0) waitStart = fake.clock.MonotonicMs();
        fake.clock.Advance(ms);
        if (fake.clock.MonotonicMs() - waitStart >= 2000) {
            sentDuringTheWait = fake.line.output;
            ::flock(held, LOCK_UN);
        }
    };
    EXPECT_EQ(RunGame(), 0);
    ::close(held);
    ASSERT_GE(waitStart, 0) << "no lock was waited for";
    EXPECT_NE(sentDuringTheWait.find("view the instructions"), std::string::npos) << "the wait is the round's";
    EXPECT_NE(sentDuringTheWait.find("\x1b[23;1f\x1b[1;37;40mPlease wait...\x1b[0m"), std::string::npos)
        << sentDuringTheWait.substr(sentDuringTheWait.size() > 300 ? sentDuringTheWait.size() - 300 : 0);
    const std::string after = fake.line.output.substr(sentDuringTheWait.size());
    // The first thing after the wait clears row 23.
    EXPECT_EQ(after.substr(0, after.find("\x1b[0K") + 4).rfind("\x1b[23;1f", 0), 0u) << after.substr(0, 80);
    EXPECT_LT(after.find("\x1b[0K"), 40u) << after.substr(0, 80);
}

// A name from the drop file that holds escape sequences reaches no screen
// raw: not the caller's card, not the sysop's screen and status rows.
TEST_F(RoundTest, AnEscapingNameIsShownWithVisibleSubstitutes) {
    const std::string name = "Eve\x1b[2J\x1b]0;owned\x07\x1b[24;1HFAKE STATUS 999 MIN";
    WriteRemoteDoor("0\r\n3\r\nBLT5\r\n", name);
    CallerPlaysAQuickRound();
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(sent_.find("\x1b[24;1H"), std::string::npos);
    EXPECT_EQ(sent_.find("\x1b]0;"), std::string::npos);
    // The card's name cell holds 24 columns.
    EXPECT_NE(sent_.find("Eve?[2J?]0;owned??[24;1H"), std::string::npos);
    EXPECT_NE(ScreenRow(24).find("Eve?[2J?]0;owned??[24;1HFAKE STATUS 999 MIN"), std::string::npos) << ScreenRow(24);
    EXPECT_NE(ReadFile("KESTRL.SCR").find(name), std::string::npos);
    EXPECT_NE(ReadFile("KESTRL.USR").find(name), std::string::npos);
}

// Anyone who may write the door's directory may plant a link under one of
// the door's own names. The door never follows it: the file behind it is
// neither read nor written, and the link is reported.
class PlantedLinkTest : public RoundTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlantedLinkTest, IsNeverFollowed) {
    const std::string name = GetParam();
    const std::string secret = "ROOTONLY-7Q line of a file only root may read\r\n";
    WriteFile("target", secret);
    std::filesystem::permissions(dir / "target",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A damaged score-file line makes a note, a missing bulletin directory
    // an error-log line: every one of the door's files is written.
    if (name != "KESTRL.SCR") WriteFile("KESTRL.SCR", Entry("01-02-1993", "Bob", " 81") + "garbage\r\n");
    WriteRemoteDoor("0\r\n3\r\nnowhere\\BLT5\r\n");
    std::filesystem::remove(dir / name);
    std::filesystem::create_symlink(dir / "target", dir / name);
    CallerPlaysAQuickRound();
    const int status = RunGame();
    const bool gameFile = name == "KESTRL.SCR" || name == "KESTRL.USR";
    EXPECT_EQ(status, gameFile ? 1 : 0);  // the game's own data behind a link is a fatal error

    EXPECT_EQ(ReadFile("target"), secret);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() == "target" || entry.is_symlink() || !entry.is_regular_file()) continue;
        EXPECT_EQ(ReadFile(entry.path().filename().string()).find("ROOTONLY"), std::string::npos) << entry.path();
    }
    const std::string told = fake.errors.text +
                             (std::filesystem::is_symlink(dir / "PORTCO.ERR") ? "" : ReadFile("PORTCO.ERR"));
    EXPECT_NE(told.find((dir / name).string() + " failed: it is a symbolic link, which the door does not follow"),
              std::string::npos)
        << told;
}

INSTANTIATE_TEST_SUITE_P(DoorFiles, PlantedLinkTest,
                         ::testing::Values("KESTRL.SCR", "KESTRL.USR", "KESTRL.ERR", "PORTCO.ERR", "KESTRL.SCR.lck",
                                           "KESTRL.USR.lck"),
                         [](const ::testing::TestParamInfo<const char*>& name) {
                             std::string text = name.param;
                             for (char& c : text) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return text;
                         });

TEST_F(RoundTest, ThreeRoundsInOneSessionThenTheLimitScreen) {
    CallerGoesToTheFirstTee();
    for (int round = 1; round <= 3; ++round) {
        Play(QuickRound());
        CallerTypes(
            "n"
            "y");  // no score card, another game
    }
    CallerTypes(
        "\r"
        "\r");  // the limit screen's Enter, the credits
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(RollsLeft(), 0u);
    EXPECT_EQ(Count(sent_, "You win the coin toss"), 3);
    EXPECT_EQ(Count(sent_, kLimitText), 1);
    EXPECT_GT(sent_.find(kLimitText), sent_.rfind("Nice round"));
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Player", 0) + Record(kToday, "Ann Player", 1) +
                                          Record(kToday, "Ann Player", 1) + Record(kToday, "Ann Player", 1));
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry(kToday, "Ann Player", " 36"));
}

TEST_F(RoundTest, OneRoundPerSessionThreeTimesThenTheLimitAtTheRoundStart) {
    for (int session = 1; session <= 4; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        NewSession();
        CallerGoesToTheFirstTee();
        if (session <= 3) {
            Play(QuickRound());
            CallerTypes(
                "n"
                "n"
                "\r");  // no score card, no more games, the credits
        } else {
            CallerTypes(
                "\r"
                "\r");
        }
        EXPECT_EQ(RunGame(), 0);
        EXPECT_EQ(Count(sent_, "You win the coin toss"), session <= 3 ? 1 : 0);
        EXPECT_EQ(Count(sent_, kLimitText), session <= 3 ? 0 : 1);
    }
    EXPECT_EQ(RollsLeft(), 0u);
    // Another player on the same day still plays.
    NewSession("Bob Other");
    CallerAnswersAnsi();
    CallerTypes(
        "\r"
        "n"
        "Q\r"
        "\r");
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(Count(sent_, "You win the coin toss"), 1);
}

TEST_F(RoundTest, NoRoundsPerDayMeansNoRound) {
    WriteRemoteDoor("0\r\n0\r\nBLT5\r\n");
    CallerAnswersAnsi();
    CallerTypes(
        "\r"
        "n"
        "\r"
        "\r");
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(Count(sent_, "You win the coin toss"), 0);
    EXPECT_GT(sent_.find(kLimitText), sent_.find("instructions ?"));
    EXPECT_EQ(ReadFile("KESTRL.USR"), "\"01-01-1990\",\"Placeholder\",0\r\n");  // not even read
}

// Past midnight between two rounds of one session: the second round starts
// the day's log afresh.
TEST_F(RoundTest, ARoundAfterMidnightRestartsTheLog) {
    fake.clock.Set(1993, 12, 21, 23, 58, 0);
    GiveTimeToSpare();
    CallerGoesToTheFirstTee();
    Play(QuickRound());
    CallerTypes("n");  // no score card; the another-game question then times out
    fake.line.Send("", 200'000);
    Play(QuickRound());
    CallerTypes(
        "n"
        "n"
        "\r");
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(RollsLeft(), 0u);
    EXPECT_EQ(Count(sent_, "You win the coin toss"), 2);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record("12-22-1993", "Ann Player", 0) + Record("12-22-1993", "Ann Player", 1));
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry("12-21-1993", "Ann Player", " 36"));  // an equal round keeps its date
}

TEST_F(RoundTest, AMissingPlayLogIsMadeTheSysopToldAndTheGameEnds) {
    std::filesystem::remove(dir / "KESTRL.USR");
    CallerAnswersAnsi();
    CallerTypes("\r");  // the credits
    const int64_t before = fake.clock.MonotonicMs();
    EXPECT_EQ(RunGame(), 0);
    EXPECT_GE(fake.clock.MonotonicMs() - before, 5 * 18 * 1000 / 18.2);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Player", 0));
    EXPECT_NE(sent_.find(kDeletedText), std::string::npos);
    EXPECT_EQ(sent_.find("Presents"), std::string::npos);  // no title, no round
    EXPECT_NE(sent_.find("Supported by"), std::string::npos);
    EXPECT_EQ(ReadFile("KESTRL.SCR"), Entry("00-00-0000", "Ann Player", " 99"));

    // The next start plays normally.
    NewSession();
    CallerGoesToTheFirstTee();
    Play({Hole(0, 1)});
    CallerTypes(
        "Q\r"
        "\r");
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(sent_.find(kDeletedText), std::string::npos);
    EXPECT_EQ(ReadFile("KESTRL.USR"), Record(kToday, "Ann Player", 0) + Record(kToday, "Ann Player", 1));
}

struct InstructionsCase {
    const char* what;
    std::string answer;  // empty: no answer, the question times out
    bool ansFile;
    bool shown;
    int clears;  // screen clears from the question to the round's screen
};

void PrintTo(const InstructionsCase& c, std::ostream* out) { *out << c.what; }

class InstructionsTest : public RoundTest, public ::testing::WithParamInterface<InstructionsCase> {};

TEST_P(InstructionsTest, OnlyYesShows) {
    const InstructionsCase& c = GetParam();
    const std::filesystem::path dist = std::filesystem::path(KESTREL_SOURCE_DIR) / "dist";
    if (c.ansFile) std::filesystem::copy_file(dist / "KESTRL.ANS", dir / "KESTRL.ANS");
    std::filesystem::copy_file(dist / "KESTRL.ASC", dir / "KESTRL.ASC");
    CallerAnswersAnsi();
    CallerTypes("\r" + c.answer);
    if (c.shown)
        CallerTypes(
            "\r"
            "\r");  // two pages
    fake.line.Send(
        "Q\r"
        "\r",
        c.answer.empty() ? 70'000 : 0);
    EXPECT_EQ(RunGame(), 0);

    const size_t question = sent_.find("instructions ?");
    const size_t round = sent_.find("You win the coin toss");
    ASSERT_NE(question, std::string::npos);
    ASSERT_NE(round, std::string::npos);
    const std::string between = sent_.substr(question, round - question);
    EXPECT_EQ(between.find("ON THE GREEN") != std::string::npos, c.shown);
    EXPECT_EQ(Count(between, kClear), c.clears);
    // The course is loaded whatever the answer.
    EXPECT_EQ(ScreenBefore("Supported by")[14].substr(4, 9), "394 Yards");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InstructionsTest,
    ::testing::Values(InstructionsCase{"y", "y", true, true, 5}, InstructionsCase{"Y", "Y", true, true, 5},
                      InstructionsCase{"n", "n", true, false, 1}, InstructionsCase{"N", "N", true, false, 1},
                      InstructionsCase{"other", "x", true, false, 2}, InstructionsCase{"time_out", "", true, false, 2},
                      InstructionsCase{"y_without_ANS", "y", false, false, 4}),
    [](const ::testing::TestParamInfo<InstructionsCase>& answer) { return std::string(answer.param.what); });

struct ConfigCase {
    std::string items;  // after the framework's four lines
    int gamesPerDay;
    std::string bulletinPath;
    bool local = false;  // a local run, which has no configuration file
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << (c.local ? "a local run" : "items " + Spelled(c.items));
}

class ConfigurationTest : public GameTest, public ::testing::WithParamInterface<ConfigCase> {};

// The game's items: the next three of the open configuration file, each
// ending at a comma or at the end of its line. What is missing or damaged
// gets the local default.
TEST_P(ConfigurationTest, FollowFrame) {
    const ConfigCase& c = GetParam();
    if (c.local) SetCommandLine({"LOCAL"});
    else WriteRemoteDoor(c.items);
    ASSERT_EQ(RunUntilEnd([] { StartSession(HandleCarrierLoss); }), -1);
    ReadGameConfiguration();
    EXPECT_EQ(Game().GamesPerDay, c.gamesPerDay);
    EXPECT_EQ(Game().BulletinPath, c.bulletinPath);
    EXPECT_EQ(Session().ConfigurationFile, nullptr);  // closed
}

INSTANTIATE_TEST_SUITE_P(Items, ConfigurationTest,
                         ::testing::Values(ConfigCase{"0\r\n3\r\nBLT5\r\n", 3, "BLT5"},
                                           ConfigCase{"1\n5\n/bbs/gen/BLT5", 5, "/bbs/gen/BLT5"},
                                           ConfigCase{"0,2,C:\\PCB\\GEN\\BLT5\r\n", 2, "C:\\PCB\\GEN\\BLT5"},
                                           ConfigCase{"0\r\n\"4\"\r\n\"BLT5, old\"\r\n", 4, "BLT5, old"},
                                           ConfigCase{"0\r\n 7 \r\n  BLT9  \r\n", 7, "BLT9"},
                                           ConfigCase{"0\r\n0\r\nBLT5\r\n", 0, "BLT5"},
                                           ConfigCase{"0\r\n99999\r\nBLT5\r\n", 32767, "BLT5"},
                                           ConfigCase{"0\r\nmany\r\nBLT5\r\n", kDefaultGamesPerDay, "BLT5"},
                                           ConfigCase{"0\r\n-2\r\nBLT5\r\n", kDefaultGamesPerDay, "BLT5"},
                                           ConfigCase{"0\r\n6\r\n\r\n", 6, kDefaultBulletinPath},
                                           ConfigCase{"0\r\n6\r\n", 6, kDefaultBulletinPath},
                                           ConfigCase{"0\r\n", kDefaultGamesPerDay, kDefaultBulletinPath},
                                           ConfigCase{"", kDefaultGamesPerDay, kDefaultBulletinPath},
                                           ConfigCase{"", 3, "KESTRLB", true}),
                         CaseNames());

}  // namespace
}  // namespace kestrel::testing
