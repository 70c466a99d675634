// SPDX-License-Identifier: GPL-2.0-or-later
// The real kestrel-golf binary in the door directory a BBS's nodes share:
// whole rounds played over pseudo-terminals, the nodes as separate
// processes (and, under root, separate users of the BBS's group). The
// game's pauses are cut to nothing (KESTREL_PAUSES=0), or a round would
// take more than a minute; what the door sends stays the same.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/browser_page.h"
#include "support/other_user.h"
#include "support/pty_harness.h"
#include "support/text_search.h"

namespace kestrel::testing {
namespace {

constexpr int kTimeoutMs = 20000;
const std::string kNotRecorded = "Your round could not be recorded; please tell the sysop.";
const std::string kBoardPrompt = ") to Continue ";  // the board's and the limit screen's
const std::string kCreditsPrompt = "Press <ENTER> to continue:";

// The node users of the BBS's group "bbs" (no names needed: the door
// never looks them up).
constexpr gid_t kBbsGroup = 64100;
constexpr uid_t kNodeUserOne = 64101;
constexpr uid_t kNodeUserTwo = 64102;

// One caller's game: answers whatever the door asks, nine irons to the
// green (three times in four on it) and putts of the given strength. The
// softest putt takes two feet at a time, so a round putted with it scores
// 90 at the very least and 130 or so as a rule.
class Caller {
public:
    explicit Caller(PtyHarness& door, const char* putt = "4") : door_(door), putt_(putt) {}

    ::testing::AssertionResult ToTheFirstTee() {
        ::testing::AssertionResult reached = PlayToTheClubPrompt(door_, kTimeoutMs);
        from_ = door_.CallerOutput().size();
        shotDue_ = true;
        return reached;
    }

    // Plays on until the door gives the honour on the hole (its first shot
    // not yet played), or with 0 to the end of the round: the score-card
    // question.
    ::testing::AssertionResult PlayUntilHole(int hole) {
        for (int answers = 0; answers < 1000; ++answers) {
            if (shotDue_) Answer("9I");
            shotDue_ = false;
            const int seen = door_.AwaitCallerAny({"Yards to the green!", "Putter Selection",
                                                   "You have the honor on hole", "view the score card"},
                                                  from_, kTimeoutMs);
            if (seen < 0)
                return ::testing::AssertionFailure() << "the round stalled:\n" << door_.CallerOutput().substr(from_);
            if (seen == 3) {
                if (hole == 0) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "the round ended before hole " << hole;
            }
            if (seen == 2 && ++honours_ + 1 == hole) {
                shotDue_ = true;
                return ::testing::AssertionSuccess();
            }
            if (seen == 1) {
                Answer(putt_);
            } else {
                shotDue_ = true;
            }
        }
        return ::testing::AssertionFailure() << "the round never ends";
    }

    // The score card (leader board) up to its Enter prompt.
    ::testing::AssertionResult ToTheBoard() {
        door_.WriteCaller("y");
        return Await(kBoardPrompt);
    }
    // From the board's prompt (or with viewBoard false from the score-card
    // question) to the end of the session.
    ::testing::AssertionResult LeaveAfterTheBoard(bool viewedBoard = true) {
        door_.WriteCaller(viewedBoard ? "\r" : "n");
        if (auto asked = Await("another game"); !asked) return asked;
        door_.WriteCaller("n");
        if (auto credits = Await(kCreditsPrompt); !credits) return credits;
        door_.WriteCaller("\r");
        return Await("Thank you for using");
    }
    ::testing::AssertionResult QuitAtTheTee() {
        door_.WriteCaller("Q\r");
        if (auto credits = Await(kCreditsPrompt); !credits) return credits;
        door_.WriteCaller("\r");
        return Await("Thank you for using");
    }
    ::testing::AssertionResult Await(const std::string& text) {
        if (door_.AwaitCallerAny({text}, from_, kTimeoutMs) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << door_.CallerOutput().substr(from_);
    }
    std::string Output() const { return door_.CallerOutput(); }

private:
    void Answer(const char* keys) { door_.WriteCaller(keys); }

    PtyHarness& door_;
    const char* putt_;
    size_t from_ = 0;
    int honours_ = 0;
    bool shotDue_ = false;
};

// A node of the BBS: its own drop file in its own directory under the door
// directory, the door's configuration naming it and the bulletin BLT5.
class Node {
public:
    Node(const std::string& doorDir, int number, const std::string& userName, int gamesPerDay = 5)
        : number_(std::to_string(number)) {
        const std::filesystem::path nodeDir = std::filesystem::path(doorDir) / ("node" + number_);
        std::filesystem::create_directories(nodeDir);
        WriteText(nodeDir / "DOOR.SYS", CallerDoorSys(userName, "\r\n", number));
        WriteText(std::filesystem::path(doorDir) / ("NODE" + number_ + ".CFG"),
                  (nodeDir / "DOOR.SYS").string() + "\r\nTest BBS\r\nSam\r\nMarlowe\r\n0\r\n" +
                      std::to_string(gamesPerDay) + "\r\nBLT5\r\n");
    }
    std::string ConfigName() const { return "NODE" + number_ + ".CFG"; }
    std::string NodeDir() const { return "node" + number_; }

    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

private:
    std::string number_;
};

// Starts the door of a node in the harness's directory on a UART line.
void StartDoor(PtyHarness& door, const Node& node) {
    door.SetEnv("KESTREL_COM1", door.CallerSlavePath());
    door.SetEnv("KESTREL_PAUSES", "0");
    door.Start({node.ConfigName()});
}

// Today as the door writes it (mm-dd-yyyy).
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

constexpr const char* kNoteDayChanged = "the day changed during the test: its files are of two days";

// One entry of the score file as stored.
std::string Entry(const std::string& date, const std::string& name, const std::string& score) {
    return "\"" + date + "\"\r\n\"" + name + "\"\r\n\"" + score + "\"\r\n";
}

// The score a door's caller finished with, from the score file.
std::string StoredScore(const std::string& scores, const std::string& name) {
    const std::string head = "\"" + name + "\"\r\n\"";
    const size_t at = scores.find(head);
    if (at == std::string::npos) return "";
    const size_t start = at + head.size();
    return scores.substr(start, scores.find('"', start) - start);
}

// The bulletin's line for a player, as the plain bulletin lists it.
std::string BulletinLine(const std::string& name, const std::string& score) {
    std::string padded = name;
    if (padded.size() < 20) padded.resize(20, ' ');
    return std::string(16, ' ') + padded + std::string(25, ' ') + score + "\r\n";
}

// Two nodes finish their rounds one after the other while the first
// caller still looks at the board: the bulletins that the first node
// writes after its caller's Enter hold both rounds, as the score file does.
TEST(SharedDoorE2E, BulletinsHoldEveryNodesRound) {
    const std::string day = Today();
    PtyHarness first;
    PtyHarness second;
    // The second door runs in the first one's directory.
    std::filesystem::remove(second.WorkDir());
    std::filesystem::create_directory_symlink(first.WorkDir(), second.WorkDir());
    Node one(first.WorkDir(), 1, "ANN FIRST");
    Node two(first.WorkDir(), 2, "BOB SECOND");
    first.WriteFile("KESTRL.USR", "\"" + day + "\",\"SOMEONE ELSE\",1\r\n");
    first.WriteFile("KESTRL.SCR",
                    Entry("01-02-2026", "SOMEONE ELSE", " 81") + Entry("01-02-2026", "<img src=x onerror=a()>", " 85"));

    Caller ann(first);
    Caller bob(second);
    StartDoor(first, one);
    StartDoor(second, two);
    ASSERT_TRUE(ann.ToTheFirstTee());
    ASSERT_TRUE(bob.ToTheFirstTee());
    // Side by side to the last tee, then Ann's round ends first.
    ::testing::AssertionResult bobAtTheLastTee = ::testing::AssertionFailure();
    std::thread bobPlays([&] { bobAtTheLastTee = bob.PlayUntilHole(18); });
    const ::testing::AssertionResult annAtTheLastTee = ann.PlayUntilHole(18);
    bobPlays.join();
    ASSERT_TRUE(annAtTheLastTee);
    ASSERT_TRUE(bobAtTheLastTee);
    ASSERT_TRUE(ann.PlayUntilHole(0));
    ASSERT_TRUE(ann.ToTheBoard());
    ASSERT_TRUE(bob.PlayUntilHole(0));
    ASSERT_TRUE(bob.ToTheBoard());
    ASSERT_TRUE(bob.LeaveAfterTheBoard());
    EXPECT_EQ(second.WaitExit(kTimeoutMs), 0);
    ASSERT_TRUE(ann.LeaveAfterTheBoard());
    EXPECT_EQ(first.WaitExit(kTimeoutMs), 0);
    if (Today() != day) GTEST_SKIP() << kNoteDayChanged;

    const std::string scores = first.ReadFile("KESTRL.SCR");
    const std::string annScore = StoredScore(scores, "ANN FIRST");
    const std::string bobScore = StoredScore(scores, "BOB SECOND");
    ASSERT_FALSE(annScore.empty()) << scores;
    ASSERT_FALSE(bobScore.empty()) << scores;
    const std::string plain = first.ReadFile("BLT5");
    EXPECT_NE(plain.find(BulletinLine("ANN FIRST", annScore)), std::string::npos) << plain;
    EXPECT_NE(plain.find(BulletinLine("BOB SECOND", bobScore)), std::string::npos) << plain;
    EXPECT_NE(first.ReadFile("BLT5G").find("BOB SECOND"), std::string::npos);
    // The page beside them, in a real browser: the plain bulletin's rows,
    // the name with markup as text.
    const BrowserPage page = LoadInBrowser(std::filesystem::path(first.WorkDir()) / "BLT5.html");
    ASSERT_EQ(page.problem, "");
    EXPECT_EQ(page.rows.size(), 4u);
    EXPECT_EQ(page.rows, PlainBulletinRows(plain, 5));
    EXPECT_EQ(ForeignElements(page), std::vector<std::string>{});
}

// The first caller in a fresh door directory leaves at the first tee; the
// new score file keeps that caller's place, which no board or bulletin
// shows as a round, and the caller's own first round takes it.
TEST(SharedDoorE2E, NoBoardShowsARoundNobodyPlayed) {
    const std::string day = Today();
    PtyHarness first;
    PtyHarness second;
    std::filesystem::remove(second.WorkDir());
    std::filesystem::create_directory_symlink(first.WorkDir(), second.WorkDir());
    Node one(first.WorkDir(), 1, "ANN FIRST");
    first.WriteFile("KESTRL.USR", "\"" + day + "\",\"SOMEONE ELSE\",1\r\n");

    Caller leaving(first);
    StartDoor(first, one);
    ASSERT_TRUE(leaving.ToTheFirstTee());
    ASSERT_TRUE(leaving.QuitAtTheTee());
    ASSERT_EQ(first.WaitExit(kTimeoutMs), 0);
    ASSERT_NE(first.ReadFile("KESTRL.SCR").find("\"ANN FIRST\""), std::string::npos);

    Caller playing(second, "1");
    StartDoor(second, one);
    ASSERT_TRUE(playing.ToTheFirstTee());
    ASSERT_TRUE(playing.PlayUntilHole(0));
    const size_t boardFrom = playing.Output().size();
    ASSERT_TRUE(playing.ToTheBoard());
    const std::string board = playing.Output().substr(boardFrom);
    ASSERT_TRUE(playing.LeaveAfterTheBoard());
    EXPECT_EQ(second.WaitExit(kTimeoutMs), 0);
    if (Today() != day) GTEST_SKIP() << kNoteDayChanged;

    const std::string scores = first.ReadFile("KESTRL.SCR");
    const std::string score = StoredScore(scores, "ANN FIRST");
    EXPECT_EQ(scores, Entry(day, "ANN FIRST", score));
    ASSERT_FALSE(score.empty()) << scores;
    EXPECT_GE(std::stoi(score), 100) << score;  // worse than the kept 99, putted as it was
    EXPECT_EQ(Count(board, "ANN FIRST"), 1) << board;
    EXPECT_NE(board.find(score), std::string::npos) << board;
    const std::string plain = first.ReadFile("BLT5");
    EXPECT_NE(plain.find(BulletinLine("ANN FIRST", score)), std::string::npos) << plain;
    EXPECT_EQ(plain.find(" 99\r\n"), std::string::npos) << plain;
}

// The door directory set up for the BBS's group (2770, group bbs), with
// the play log as the package ships it (0644) copied in by the first node
// user. That user's door restarts the log for the day; the second node
// user's round then lands in both files.
TEST(SharedDoorE2E, TheSecondNodeUsersRoundIsRecorded) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs two node users";
    const std::string day = Today();
    PtyHarness first;
    PtyHarness second;
    std::filesystem::remove(second.WorkDir());
    std::filesystem::create_directory_symlink(first.WorkDir(), second.WorkDir());
    const std::string dir = first.WorkDir();
    ASSERT_EQ(::chown(dir.c_str(), 0, kBbsGroup), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 02770), 0);
    Node one(dir, 1, "ANN FIRST");
    Node two(dir, 2, "BOB SECOND");
    first.WriteFile("KESTRL.USR", "\"01-01-1990\",\"Placeholder\",0\r\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNodeUserOne, kBbsGroup), 0);
    }
    ASSERT_EQ(::chmod((dir + "/KESTRL.USR").c_str(), 0644), 0);
    ASSERT_EQ(::chown((dir + "/node2").c_str(), kNodeUserTwo, kBbsGroup), 0);
    ASSERT_EQ(::chown((dir + "/node2/DOOR.SYS").c_str(), kNodeUserTwo, kBbsGroup), 0);

    first.RunAs(kNodeUserOne, kBbsGroup, {kBbsGroup});
    Caller ann(first);
    StartDoor(first, one);
    ASSERT_TRUE(ann.ToTheFirstTee());
    ASSERT_TRUE(ann.QuitAtTheTee());
    ASSERT_EQ(first.WaitExit(kTimeoutMs), 0);
    if (Today() != day) GTEST_SKIP() << kNoteDayChanged;
    ASSERT_EQ(first.ReadFile("KESTRL.USR"), "\"" + day + "\",\"ANN FIRST\",0\r\n");

    second.RunAs(kNodeUserTwo, kBbsGroup, {kBbsGroup});
    Caller bob(second);
    StartDoor(second, two);
    ASSERT_TRUE(bob.ToTheFirstTee());
    ASSERT_TRUE(bob.PlayUntilHole(0));
    EXPECT_EQ(bob.Output().find(kNotRecorded), std::string::npos);
    ASSERT_TRUE(bob.LeaveAfterTheBoard(false));
    EXPECT_EQ(second.WaitExit(kTimeoutMs), 0);
    if (Today() != day) GTEST_SKIP() << kNoteDayChanged;

    EXPECT_EQ(first.ReadFile("KESTRL.USR"), "\"" + day + "\",\"ANN FIRST\",0\r\n\"" + day + "\",\"BOB SECOND\",1\r\n");
    EXPECT_FALSE(StoredScore(first.ReadFile("KESTRL.SCR"), "BOB SECOND").empty()) << first.ReadFile("KESTRL.SCR");
    EXPECT_FALSE(std::filesystem::exists(dir + "/PORTCO.ERR")) << first.ReadFile("PORTCO.ERR");
    struct stat log {};
    ASSERT_EQ(::stat((dir + "/KESTRL.USR").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0060, 0060u);
    EXPECT_EQ(log.st_gid, kBbsGroup);
}

// A door directory the node user may only read: the caller plays, is told
// that the round could not be recorded, and meets the daily limit all the
// same; the sysop is told each problem once.
TEST(SharedDoorE2E, AReadOnlyDoorDirectoryTellsEachProblemOnce) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs a node user who does not own the directory";
    const std::string day = Today();
    PtyHarness door;
    const std::string dir = door.WorkDir();
    Node one(dir, 1, "ANN FIRST", 1);
    door.WriteFile("KESTRL.USR", "\"" + day + "\",\"SOMEONE ELSE\",1\r\n");
    door.WriteFile("KESTRL.SCR", Entry("01-02-2026", "SOMEONE ELSE", " 81"));
    ASSERT_EQ(::chown((dir + "/node1").c_str(), kNodeUserOne, kBbsGroup), 0);
    ASSERT_EQ(::chown((dir + "/node1/DOOR.SYS").c_str(), kNodeUserOne, kBbsGroup), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string errors = dir + "/node1/standard-error";
    door.SendStandardErrorTo(errors);

    door.RunAs(kNodeUserOne, kBbsGroup, {kBbsGroup});
    Caller ann(door);
    StartDoor(door, one);
    ASSERT_TRUE(ann.ToTheFirstTee());
    ASSERT_TRUE(ann.PlayUntilHole(0));
    EXPECT_NE(ann.Output().find(kNotRecorded), std::string::npos);
    ASSERT_TRUE(ann.ToTheBoard());
    door.WriteCaller("\r");
    ASSERT_TRUE(ann.Await("another game"));
    door.WriteCaller("y");
    ASSERT_TRUE(ann.Await("You have played the maximum number of games for today!"));
    for (const std::string& prompt : {kBoardPrompt, kCreditsPrompt}) {  // the limit screen's, the credits'
        ASSERT_TRUE(ann.Await(prompt));
        door.WriteCaller("\r");
    }
    ASSERT_TRUE(ann.Await("Thank you for using"));
    EXPECT_EQ(door.WaitExit(kTimeoutMs), 0);
    if (Today() != day) GTEST_SKIP() << kNoteDayChanged;

    EXPECT_EQ(door.ReadFile("KESTRL.USR"), "\"" + day + "\",\"SOMEONE ELSE\",1\r\n");
    EXPECT_EQ(door.ReadFile("KESTRL.SCR"), Entry("01-02-2026", "SOMEONE ELSE", " 81"));
    std::ifstream in(errors);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ::testing::Test::RecordProperty("standard_error", all);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << all;
    EXPECT_EQ(Count(all, "the round is not recorded"), 1) << all;
    EXPECT_EQ(Count(all, "PORTCO.ERR failed"), 1) << all;
    EXPECT_EQ(Count(all, "KESTRL.ERR failed"), 1) << all;
    for (const std::string& line : lines) EXPECT_NE(line.find(dir), std::string::npos) << line;
}

// Sixty-four callers finish their rounds together on a board of 100,000
// players: every round is recorded, however long the queue at the locks.
// The doors play side by side to the last tee and go on from there
// together; the last hole has no pause before the record that differs from
// door to door, so the records meet at the locks.
TEST(SharedDoorE2E, RoundsFinishingTogetherOnABigBoardAreAllRecorded) {
    constexpr int kDoors = 64;
    constexpr int kPlayers = 100000;
    const std::string day = Today();
    std::vector<std::unique_ptr<PtyHarness>> doors;
    for (int k = 0; k < kDoors; ++k) {
        doors.push_back(std::make_unique<PtyHarness>());
        if (k == 0) continue;
        std::filesystem::remove(doors[k]->WorkDir());
        std::filesystem::create_directory_symlink(doors[0]->WorkDir(), doors[k]->WorkDir());
    }
    const std::string dir = doors[0]->WorkDir();
    // Every other caller is on the board already, at 99; the others are new.
    const auto nameOf = [](int door) { return (door % 2 ? "PLAYER " : "CALLER ") + std::to_string(door); };
    std::string scores;
    for (int p = 0; p < kPlayers; ++p) {
        scores +=
            Entry("01-02-2026", "PLAYER " + std::to_string(p), p < kDoors ? " 99" : " " + std::to_string(60 + p % 40));
    }
    doors[0]->WriteFile("KESTRL.SCR", scores);
    doors[0]->WriteFile("KESTRL.USR", "\"" + day + "\",\"SOMEONE ELSE\",1\r\n");

    std::vector<std::unique_ptr<Caller>> callers;
    for (int k = 0; k < kDoors; ++k) {
        Node node(dir, k + 1, nameOf(k));
        callers.push_back(std::make_unique<Caller>(*doors[k]));
        StartDoor(*doors[k], node);
    }
    // All play to the last tee, then on together to the end of the round.
    std::mutex mutex;
    std::condition_variable allAtTheLastTee;
    int waiting = kDoors;
    std::vector<std::string> failures(kDoors);
    std::vector<std::thread> plays;
    for (int k = 0; k < kDoors; ++k) {
        plays.emplace_back([&, k] {
            Caller& caller = *callers[k];
            ::testing::AssertionResult reached = caller.ToTheFirstTee();
            if (reached) reached = caller.PlayUntilHole(18);
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (--waiting == 0) allAtTheLastTee.notify_all();
                allAtTheLastTee.wait(lock, [&] { return waiting == 0; });
            }
            if (reached) reached = caller.PlayUntilHole(0);
            if (reached) reached = caller.LeaveAfterTheBoard(false);
            if (!reached) failures[k] = reached.message();
        });
    }
    for (std::thread& play : plays) play.join();
    for (int k = 0; k < kDoors; ++k) {
        ASSERT_EQ(failures[k], "") << nameOf(k);
        EXPECT_EQ(doors[k]->WaitExit(kTimeoutMs), 0) << nameOf(k);
    }
    int lost = 0;
    for (int k = 0; k < kDoors; ++k) lost += callers[k]->Output().find(kNotRecorded) != std::string::npos;
    EXPECT_EQ(lost, 0) << "of " << kDoors;

    // Each round is in both files; the board lost no player and holds no
    // broken entry.
    const std::string stored = doors[0]->ReadFile("KESTRL.SCR");
    EXPECT_EQ(Count(stored, "\r\n"), 3 * (kPlayers + kDoors / 2));
    const std::string log = doors[0]->ReadFile("KESTRL.USR");
    for (int k = 0; k < kDoors; ++k) {
        const std::string score = StoredScore(stored, nameOf(k));
        EXPECT_TRUE(!score.empty() && std::stoi(score) <= 99) << nameOf(k) << ": " << score;
        EXPECT_EQ(Count(log, "\"" + nameOf(k) + "\",1\r\n"), 1) << nameOf(k);
    }
    EXPECT_EQ(Count(doors[0]->ReadFile("BLT5"), "\r\n"), 21);
    EXPECT_FALSE(std::filesystem::exists(dir + "/PORTCO.ERR")) << doors[0]->ReadFile("PORTCO.ERR");
}

}  // namespace
}  // namespace kestrel::testing
