// SPDX-License-Identifier: GPL-2.0-or-later
// Several nodes of one BBS run the door at once in one directory: real
// processes, released together through a pipe so that they reach the shared
// files at the same moment.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <csignal>
#include <map>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "screen/output/display.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "game/game_helpers.h"
#include "game/state/game_state.h"
#include "game/play/leader_board_screen.h"
#include "game/records/score_file.h"
#include "game/records/playlog.h"
#include "game/play/round.h"
#include "platform/files/file_locks.h"
#include "support/fake_platform.h"
#include "support/input_helpers.h"
#include "support/other_user.h"

namespace kestrel::testing {
namespace {

const std::string kToday = "12-21-1993";

// The fake platform's waiter for everything but the locks, which are
// waited for in the kernel as the door does.
class KernelLockWaits final : public Waiter {
public:
    explicit KernelLockWaits(Waiter& fake) : fake_(fake) {}
    void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) override {
        fake_.Wait(timeoutMs, wantKeyboard, wantLineData);
    }

private:
    Waiter& fake_;
};

// Nodes really wait for each other's locks: the waits run on the real
// clock (the fake one would pass the bound at once), with a bound far above
// what a loaded machine needs.
void UseRealTimeLockWaits() {
    LockWaiting& waiting = LockWaitSettings();
    waiting.boundMs = 120'000;
    waiting.nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    static KernelLockWaits waits(*CurrentPlatform().waiter);
    CurrentPlatform().waiter = &waits;
}

// Runs each node's work in its own process; every node first does its
// setup, then waits at the barrier until all are forked. Returns the exit
// statuses (0 when the node's work finished, 10 + the status when it ended
// the session).
std::vector<int> RunNodes(int nodes, const std::function<void(int)>& setup, const std::function<void(int)>& work,
                          bool asOtherUser = false) {
    int barrier[2];
    if (pipe(barrier) != 0) ADD_FAILURE() << "no pipe";
    std::vector<pid_t> children;
    for (int node = 0; node < nodes; ++node) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(barrier[1]);
            if (asOtherUser && !BecomeOtherUser()) _exit(101);
            UseRealTimeLockWaits();
            int status = 0;
            try {
                setup(node);
                char byte;
                [[maybe_unused]] const ssize_t ready = read(barrier[0], &byte, 1);  // end of file: everybody is ready
                work(node);
            } catch (const SessionEnded& ended) {
                status = 10 + ended.exitStatus;
            } catch (...) {
                status = 20;
            }
            _exit(status);
        }
        children.push_back(pid);
    }
    close(barrier[0]);
    close(barrier[1]);  // releases all nodes at once
    std::vector<int> statuses;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
    }
    return statuses;
}

class MultiNodeTest : public WaitingDoorTest {
protected:
    static void BecomeNode(const std::string& name) {
        ResetGame();
        Session().Caller.UserName = name;
        Game().MaxGamesPerDay = 1000;
    }

    std::vector<BoardEntry> Board() {
        ResetGame();
        LoadLeaderBoard();
        return Game().Board;
    }

    // The files a sysop's game run as root left: the score file and play
    // log open to all, their lock files with lockMode.
    void SysopLeftLockFiles(std::filesystem::perms lockMode) {
        Session().Caller.UserName = "Sysop";
        CreateScoreFile();
        CreateUserFile();
        OpenToOtherUsers(dir);
        for (const char* name : {"KESTRL.SCR", "KESTRL.USR"}) {
            std::filesystem::permissions(dir / name, std::filesystem::perms(0666));
            std::filesystem::permissions(dir / (std::string(name) + ".lck"), lockMode);
        }
    }

    // Each node, as the BBS's user, records a round of 60 + its number for
    // "Node <n>"; status 40 when it refused.
    static std::vector<int> NodesRecordRounds(int nodes) {
        return RunNodes(
            nodes, [](int node) { BecomeNode("Node " + std::to_string(node)); },
            [](int node) {
                if (!RecordFinishedRound(60 + node)) _exit(40);
            },
            RunningAsRoot());
    }

    void RemoveTempFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind(".kestrel-", 0) == 0) std::filesystem::remove(entry.path());
        }
    }

    bool LeftoverTempFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind(".kestrel-", 0) == 0) return true;
        }
        return false;
    }
};

TEST_F(MultiNodeTest, RoundsFinishingTogetherLoseNoEntryAndNoRecord) {
    constexpr int kNodes = 6;
    constexpr int kIterations = 30;
    Session().Caller.UserName = "Sysop";
    CreateScoreFile();
    CreateUserFile();

    // Odd nodes are regulars who improve their own entry; even nodes bring a
    // new player every time.
    const auto nameOf = [](int node, int iteration) {
        return node % 2 == 1 ? "Regular " + std::to_string(node)
                             : "Guest " + std::to_string(node) + "-" + std::to_string(iteration);
    };
    const auto scoreOf = [](int node, int iteration) { return 60 + (iteration * 7 + node * 3) % 41; };
    std::map<std::string, int> best = {{"Sysop", 99}};

    for (int iteration = 0; iteration < kIterations; ++iteration) {
        const auto statuses = RunNodes(
            kNodes,
            [&](int node) {
                BecomeNode(nameOf(node, iteration));
                LoadLeaderBoard();
            },
            [&](int node) {
                if (!RecordFinishedRound(scoreOf(node, iteration))) _exit(41);
            });
        for (int node = 0; node < kNodes; ++node) {
            ASSERT_EQ(statuses[node], 0) << "node " << node << " iteration " << iteration;
            const std::string name = nameOf(node, iteration);
            const int score = scoreOf(node, iteration);
            best[name] = best.count(name) ? std::min(best[name], score) : score;
        }
        ASSERT_EQ(Board().size(), best.size()) << "iteration " << iteration;
    }

    std::map<std::string, int> stored;
    for (const BoardEntry& entry : Board()) {
        EXPECT_EQ(stored.count(entry.BoardName), 0u) << "twice on the board: " << entry.BoardName;
        stored[entry.BoardName] = std::stoi(entry.BoardScore);
    }
    EXPECT_EQ(stored, best);

    int played = 0;
    Session().Caller.UserName = "Regular 1";
    Game().MaxGamesPerDay = 1000;
    ReadPlayLog();
    played = Game().GamesPlayedToday;
    EXPECT_EQ(played, kIterations);
    const std::string log = ReadFile("KESTRL.USR");
    size_t records = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++records;
    EXPECT_EQ(records, 1u + kNodes * kIterations);
    EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR")) << ReadFile("KESTRL.ERR");
    EXPECT_FALSE(LeftoverTempFiles());
}

// A node that reads the board while others replace it sees a whole file
// every time: never a damaged line, never fewer entries than before.
TEST_F(MultiNodeTest, ReadersNeverSeeAHalfWrittenBoard) {
    constexpr int kWriters = 4;
    constexpr int kRoundsEach = 40;
    Session().Caller.UserName = "Sysop";
    CreateScoreFile();
    const auto statuses = RunNodes(
        kWriters + 2, [](int node) { BecomeNode("Node " + std::to_string(node)); },
        [](int node) {
            if (node < kWriters) {
                for (int round = 0; round < kRoundsEach; ++round) {
                    Session().Caller.UserName = "Node " + std::to_string(node) + " player " + std::to_string(round);
                    if (!RecordFinishedRound(80)) _exit(41);
                }
                return;
            }
            int seen = 0;
            for (int look = 0; look < 400; ++look) {
                LoadLeaderBoard();
                if (static_cast<int>(Game().Board.size()) < seen) _exit(30);
                seen = static_cast<int>(Game().Board.size());
            }
        });
    for (int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(Board().size(), 1u + kWriters * kRoundsEach);
    EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR")) << ReadFile("KESTRL.ERR");
}

// A BBS shows the bulletins, and a sysop's tool may read the score file,
// without taking the game's locks: files are replaced whole, so such a
// reader never sees a part of one.
TEST_F(MultiNodeTest, UnlockedReadersSeeOnlyWholeFiles) {
    constexpr int kWriters = 3;
    constexpr int kRoundsEach = 30;
    Session().Caller.UserName = "Sysop";
    CreateScoreFile();
    const auto lines = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
        return n;
    };
    const auto statuses = RunNodes(
        kWriters + 2,
        [this](int node) {
            BecomeNode("Node " + std::to_string(node));
            Game().BulletinPath = "BLT5";
            for (int round = 0; round < kRoundsEach; ++round) fake.keyboard.Type("\r");
        },
        [&](int node) {
            if (node < kWriters) {
                for (int round = 0; round < kRoundsEach; ++round) {
                    Session().Caller.UserName = "Node " + std::to_string(node) + " player " + std::to_string(round);
                    if (!RecordFinishedRound(80)) _exit(41);
                    ShowLeaderBoard();
                }
                return;
            }
            for (int look = 0; look < 1500; ++look) {
                const std::string scores = ReadFile("KESTRL.SCR");
                if (scores.empty() || lines(scores) % 3 != 0 || scores.substr(scores.size() - 2) != "\r\n") _exit(32);
                for (const char* bulletin : {"BLT5", "BLT5G"}) {
                    if (!std::filesystem::exists(dir / bulletin)) continue;
                    if (lines(ReadFile(bulletin)) != 21) _exit(33);
                }
            }
        });
    for (int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(Board().size(), 1u + kWriters * kRoundsEach);
    EXPECT_FALSE(LeftoverTempFiles());
}

// After midnight every node finds yesterday's log; it is restarted once and
// no node's round is lost to another node's restart.
TEST_F(MultiNodeTest, NodesMeetingANewDayRestartTheLogOnce) {
    constexpr int kNodes = 6;
    constexpr int kIterations = 15;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        WriteFile("KESTRL.USR", "\"12-20-1993\",\"Bob\",1\r\n\"12-20-1993\",\"Node 0\",1\r\n");
        const auto statuses = RunNodes(
            kNodes, [](int node) { BecomeNode("Node " + std::to_string(node)); },
            [](int) {
                ReadPlayLog();
                if (Game().GamesPlayedToday != 0) _exit(31);
                LogPlayedRound();
            });
        for (int status : statuses) ASSERT_EQ(status, 0) << "iteration " << iteration;

        const std::string log = ReadFile("KESTRL.USR");
        ASSERT_EQ(log.find("12-20-1993"), std::string::npos) << log;
        for (int node = 0; node < kNodes; ++node) {
            const std::string record = "\"" + kToday + "\",\"Node " + std::to_string(node) + "\",1\r\n";
            ASSERT_NE(log.find(record), std::string::npos) << "iteration " << iteration << ":\n" << log;
        }
        ASSERT_EQ(log.find(",0\r\n"), log.rfind(",0\r\n")) << "restarted twice:\n" << log;
    }
}

// The nodes run as the BBS's user; a sysop's game run as root left the lock
// files behind, which the nodes may read but not write. Taking a lock needs
// no more, so thirty-two rounds that end together all land on the board and
// in the play log.
TEST_F(MultiNodeTest, UnwritableLocksLoseNoRound) {
    constexpr int kNodes = 32;
    SysopLeftLockFiles(std::filesystem::perms(0444));
    const auto nameOf = [](int node) { return "Node " + std::to_string(node); };
    const auto statuses = NodesRecordRounds(kNodes);
    for (int node = 0; node < kNodes; ++node) ASSERT_EQ(statuses[node], 0) << "node " << node;
    const std::vector<BoardEntry> board = Board();
    EXPECT_EQ(board.size(), static_cast<size_t>(kNodes + 1));
    const std::string log = ReadFile("KESTRL.USR");
    for (int node = 0; node < kNodes; ++node) {
        EXPECT_EQ(Count(log, "\"" + kToday + "\",\"" + nameOf(node) + "\",1\r\n"), 1) << log;
        EXPECT_EQ(std::count_if(board.begin(), board.end(),
                                [&](const BoardEntry& e) {
                                    return e.BoardName == nameOf(node) &&
                                           e.BoardScore == " " + std::to_string(60 + node);
                                }),
                  1);
    }
    EXPECT_FALSE(LeftoverTempFiles());
}

// Lock files the nodes may not even read: every node refuses loudly, and
// neither file changes unlocked.
TEST_F(MultiNodeTest, UnreadableLocksRefuseLoudly) {
    constexpr int kNodes = 32;
    SysopLeftLockFiles(std::filesystem::perms(0200));
    const std::string board = ReadFile("KESTRL.SCR");
    const std::string log = ReadFile("KESTRL.USR");
    const auto statuses = NodesRecordRounds(kNodes);
    for (int node = 0; node < kNodes; ++node) ASSERT_EQ(statuses[node], 40) << "node " << node;
    EXPECT_EQ(ReadFile("KESTRL.SCR"), board);
    EXPECT_EQ(ReadFile("KESTRL.USR"), log);
    const std::string errors = ReadFile("PORTCO.ERR");
    EXPECT_EQ(Count(errors, "Kestrel Golf: opening the lock file " + (dir / "KESTRL.USR.lck").string() +
                                " failed: Permission denied; the round is not recorded"),
              kNodes)
        << errors;
}

// Runs work in a child that is killed as it enters its nth system call
// (ptrace stops it at each); true when the work ended before that.
bool RunKilledAtCall(int n, const std::function<void()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int entered = 0;
    bool entering = true;
    long deliver = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(deliver));
        deliver = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
        if (!WIFSTOPPED(status)) return false;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);  // a signal of the child's own, passed on
            continue;
        }
        if (entering && ++entered == n) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        entering = !entering;
    }
}

// A recorder killed before any one of its system calls, in turn: the score
// file and the play log stay whole (every line a whole entry or record, the
// player's entry either as it was or as the round left it), and the next
// node records its round on top of them.
TEST_F(MultiNodeTest, AKilledRecordLeavesWholeFilesForTheNextNode) {
    const std::string board = "\"01-02-1993\"\r\n\"Ann\"\r\n\" 80\"\r\n\"01-03-1993\"\r\n\"Bob\"\r\n\"100\"\r\n";
    const std::string log = "\"" + kToday + "\",\"Sysop\",0\r\n";
    const struct {
        const char* player;
        const char* round;
        std::string after;  // the player's entry once recorded
    } cases[] = {
        {"Ann", " 72", "\"" + kToday + "\"\r\n\"Ann\"\r\n\" 72\"\r\n"},  // in place
        {"Cy", " 90", "\"" + kToday + "\"\r\n\"Cy\"\r\n\" 90\"\r\n"},    // added
        {"Bob", " 99", "\"" + kToday + "\"\r\n\"Bob\"\r\n\" 99\"\r\n"},  // a digit less: rewritten
    };
    for (const auto& c : cases) {
        bool recorded = false;
        for (int call = 1; !recorded && call < 300; ++call) {
            SCOPED_TRACE(std::string(c.player) + ", killed at system call " + std::to_string(call));
            WriteFile("KESTRL.SCR", board);
            WriteFile("KESTRL.USR", log);
            std::filesystem::remove(dir / "KESTRL.ERR");
            // A killed writer's temporary file is swept once it is a minute
            // old; here the next run would meet every earlier one.
            RemoveTempFiles();
            recorded = RunKilledAtCall(call, [&] {
                BecomeNode(c.player);
                Game().BulletinPath = "BLT5";
                if (!RecordFinishedRound(std::stoi(c.round))) _exit(41);
            });
            const std::string scores = ReadFile("KESTRL.SCR");
            const std::string before = board.substr(c.player == std::string("Bob") ? 28 : 0, 28);
            const bool changed = scores.find(c.after) != std::string::npos;
            if (c.player == std::string("Cy")) {
                ASSERT_TRUE(scores == board || scores == board + c.after) << scores;
            } else {
                ASSERT_EQ(Count(scores, "\r\n"), 6) << scores;
                ASSERT_TRUE(changed || scores.find(before) != std::string::npos) << scores;
            }
            const std::string played = ReadFile("KESTRL.USR");
            ASSERT_TRUE(played == log || played == log + "\"" + kToday + "\",\"" + c.player + "\",1\r\n") << played;
            if (recorded) {
                ASSERT_TRUE(changed) << scores;
            }

            // The next node reads every entry whole and records on top.
            BecomeNode("Zed");
            ASSERT_TRUE(RecordFinishedRound(85));
            const std::vector<BoardEntry> entries = Board();
            ASSERT_EQ(entries.size(), (c.player == std::string("Cy") && changed ? 4u : 3u)) << ReadFile("KESTRL.SCR");
            ASSERT_EQ(entries.back().BoardName, "Zed");
            ASSERT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR")) << ReadFile("KESTRL.ERR");
        }
        EXPECT_TRUE(recorded) << c.player << ": the recorder never got to its end";
    }
}

// Whole games, one process per node, each caller on its own DOOR.SYS, all
// started together in one fresh door directory: the score file and the
// play log are made once, every round lands on the board and in the log,
// and the bulletins are always whole.
class WholeGameNodesTest : public GameTest {};

TEST_F(WholeGameNodesTest, RoundsOfSeveralNodesAllCount) {
    constexpr int kNodes = 4;
    constexpr int kIterations = 5;
    const auto nameOf = [](int node) { return "Node " + std::to_string(node) + " Player"; };
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        SCOPED_TRACE("iteration " + std::to_string(iteration));
        std::filesystem::remove(dir / "KESTRL.SCR");
        WriteOldPlayLog();
        const auto statuses = RunNodes(
            kNodes,
            [&](int node) {
                const std::string n = std::to_string(node);
                std::filesystem::create_directories(dir / ("node" + n));
                WriteFile("node" + n + "/DOOR.SYS", DoorSys(nameOf(node), node + 1));
                WriteFile("KESTRL" + n + ".CFG", (dir / ("node" + n) / "DOOR.SYS").string() +
                                                     "\r\nTest BBS\r\nPat\r\nSysop\r\n0\r\n9\r\nBLT5\r\n");
                SetCommandLine({"KESTRL" + n + ".CFG"});
                std::string keys =
                    "\r"
                    "n";
                std::vector<int> rolls;
                for (int hole = 0; hole < 18; ++hole) {
                    keys += "4I6";
                    rolls.insert(rolls.end(), {1, 1});
                }
                fake.line.Send(keys +
                                   "y"
                                   "\r"
                                   "n"
                                   "\r",
                               2000);
                ForceRolls(rolls);
            },
            [](int) { RunKestrelGolf(); });
        for (int node = 0; node < kNodes; ++node) ASSERT_EQ(statuses[node], 10) << "node " << node;

        const std::string board = ReadFile("KESTRL.SCR");
        for (int node = 0; node < kNodes; ++node) {
            const std::string entry = "\"" + kToday + "\"\r\n\"" + nameOf(node) + "\"\r\n\" 36\"\r\n";
            EXPECT_EQ(Count(board, entry), 1) << board;
        }
        EXPECT_EQ(Count(board, "\r\n"), 3 * kNodes) << board;

        const std::string log = ReadFile("KESTRL.USR");
        EXPECT_EQ(log.find("01-01-1990"), std::string::npos) << log;
        EXPECT_EQ(Count(log, ",0\r\n"), 1) << log;
        for (int node = 0; node < kNodes; ++node) {
            EXPECT_EQ(Count(log, "\"" + kToday + "\",\"" + nameOf(node) + "\",1\r\n"), 1) << log;
        }
        for (const char* bulletin : {"BLT5", "BLT5G"}) {
            const std::string text = ReadFile(bulletin);
            EXPECT_EQ(Count(text, "\r\n"), 21) << bulletin;
            EXPECT_NE(text.find("Leader Board\r\n"), std::string::npos) << bulletin;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "KESTRL.ERR")) << ReadFile("KESTRL.ERR");
        EXPECT_FALSE(std::filesystem::exists(dir / "PORTCO.ERR")) << ReadFile("PORTCO.ERR");
    }
}

}  // namespace
}  // namespace kestrel::testing
