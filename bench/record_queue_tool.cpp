// SPDX-License-Identifier: GPL-2.0-or-later
// Rounds that end together: K door processes record a round each at one
// moment (the round end's RecordFinishedRound, with the bulletins
// configured) on a score file of N players, side by side with a floor that
// takes the same lock files in the same order, adds the play log's record
// and rewrites a file of the same size by a temporary and a rename. Half the
// doors improve a player the file holds, half bring a new one. Each row
// prints the rounds recorded and lost and when the last one was done, door
// and floor, and their ratio; then one record alone against one floor
// rewrite for boards of 1,000 to 1,000,000 players, which shows how the
// record's cost grows with the players.
//
// Usage: record_queue_tool [--rows N (the first N rows only)] [--no-growth]
// Exit status 0 when every goal is met (every round recorded; the last of
// 64 on 100,000 players done within 3 x the floor), 1 when one is missed,
// 2 when a run failed.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/session_state.h"
#include "screen/output/display.h"
#include "game/state/game_state.h"
#include "game/records/playlog.h"
#include "game/records/quoted_items.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"
#include "run_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Row {
    int doors;
    int players;
    double goalRatio;  // 0: no ratio goal, only every round recorded
};

constexpr Row kRows[] = {{16, 1000, 0}, {64, 100000, 3.0}, {16, 1000000, 0}};
constexpr int kGrowthPlayers[] = {1000, 10000, 100000, 1000000};

// Waits that sleep as the door's own waiter does; a lock is waited for the
// platform's way.
class SleepingWaiter final : public kestrel::Waiter {
public:
    void Wait(int timeoutMs, bool, bool) override { ::poll(nullptr, 0, timeoutMs); }
};

std::string ScoreFileOf(int players) {
    std::string text;
    text.reserve(static_cast<size_t>(players) * 42);
    for (int k = 0; k < players; ++k) {
        text += kestrel::QuotedItem("12-21-1993") + "\r\n" + kestrel::QuotedItem("Player " + std::to_string(k)) +
                "\r\n" + kestrel::QuotedItem(kestrel::NumberText(60 + k % 60)) + "\r\n";
    }
    return text;
}

void WriteText(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // On the disk before the run, so that neither side pays for writing it.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
        std::exit(2);
    }
    ::close(fd);
}

// A door directory holding a board of the players and today's play log.
fs::path MakeDirectory(int players) {
    char pattern[] = "/tmp/kestrel-record-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::exit(2);
    const fs::path dir = made;
    WriteText(dir / "KESTRL.SCR", ScoreFileOf(players));
    WriteText(dir / "KESTRL.USR", "\"01-01-2027\",\"Sysop\",0\r\n");
    return dir;
}

// One door's record, as the round end makes it. True when recorded.
bool DoorRecords(int door, int players) {
    static kestrel::SystemClock clock;
    static kestrel::LocalConsole console;
    static kestrel::NoLine line;
    static SleepingWaiter waiter;
    kestrel::Platform platform;
    platform.clock = &clock;
    platform.console = &console;
    platform.line = &line;
    platform.waiter = &waiter;
    kestrel::ResetRunState(platform);
    kestrel::ResetGame();
    kestrel::Session().Caller.UserName = door % 2 == 0 ? "Player " + std::to_string(door * (players / 64 + 1) % players)
                                                       : "Newcomer " + std::to_string(door);
    kestrel::Game().BulletinPath = "BLT5";
    return kestrel::RecordFinishedRound(59);
}

// The floor's record: the same locks in the same order, the play log's
// record added, and a prepared file of the board's size put in place.
bool FloorRecords(int door, const std::string& board) {
    const int logLock = ::open("KESTRL.USR.lck", O_RDONLY | O_CREAT, 0640);
    const int boardLock = ::open("KESTRL.SCR.lck", O_RDONLY | O_CREAT, 0640);
    if (logLock < 0 || boardLock < 0 || ::flock(logLock, LOCK_EX) != 0 || ::flock(boardLock, LOCK_EX) != 0)
        return false;
    const std::string record = "\"01-01-2027\",\"Floor " + std::to_string(door) + "\",1\r\n";
    const int log = ::open("KESTRL.USR", O_WRONLY | O_APPEND);
    const bool logged = log >= 0 && ::write(log, record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
                        ::fsync(log) == 0;
    if (log >= 0) ::close(log);
    const bool replaced = logged && !kestrel::WriteFileAtomic("KESTRL.SCR", board).Failed();
    ::close(boardLock);
    ::close(logLock);
    return replaced;
}

struct Outcome {
    int recorded = 0;
    double lastSeconds = 0;
};

// Forks the doors in the directory, releases them together, and times the
// last one's end from the release.
Outcome RunTogether(const fs::path& dir, int doors, bool floor, int players) {
    const std::string board = floor ? ScoreFileOf(players) : "";
    int barrier[2];
    int done[2];
    if (::pipe(barrier) != 0 || ::pipe(done) != 0) std::exit(2);
    std::vector<pid_t> children;
    for (int door = 0; door < doors; ++door) {
        const pid_t pid = ::fork();
        if (pid < 0) std::exit(2);
        if (pid == 0) {
            ::close(barrier[1]);
            ::close(done[0]);
            if (::chdir(dir.c_str()) != 0) ::_exit(2);
            char byte;
            if (::read(barrier[0], &byte, 1) < 0) ::_exit(2);  // end of file: all are released
            const bool recorded = floor ? FloorRecords(door, board) : DoorRecords(door, players);
            const double at = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
            if (::write(done[1], &at, sizeof at) != sizeof at) ::_exit(2);
            ::_exit(recorded ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(barrier[0]);
    ::close(done[1]);
    const double released = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    ::close(barrier[1]);
    Outcome outcome;
    double at = 0;
    double last = released;
    while (::read(done[0], &at, sizeof at) == sizeof at) last = std::max(last, at);
    ::close(done[0]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++outcome.recorded;
    }
    outcome.lastSeconds = last - released;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    size_t rows = std::size(kRows);
    bool growth = true;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rows") == 0 && k + 1 < argc) {
            rows = std::min(rows, static_cast<size_t>(std::atoi(argv[++k])));
        } else if (std::strcmp(argv[k], "--no-growth") == 0) {
            growth = false;
        }
    }
    int status = 0;
    std::printf("%5s %9s | %10s %9s | %9s %9s %7s | %s\n", "doors", "players", "recorded", "lost", "floor s", "door s",
                "ratio", "goal");
    for (size_t r = 0; r < rows; ++r) {
        const Row& row = kRows[r];
        const fs::path floorDir = MakeDirectory(row.players);
        const Outcome floor = RunTogether(floorDir, row.doors, true, row.players);
        fs::remove_all(floorDir);
        const fs::path doorDir = MakeDirectory(row.players);
        const Outcome door = RunTogether(doorDir, row.doors, false, row.players);
        fs::remove_all(doorDir);
        if (floor.recorded != row.doors) {
            std::fprintf(stderr, "the floor failed\n");
            return 2;
        }
        const double ratio = door.lastSeconds / floor.lastSeconds;
        const bool met = door.recorded == row.doors && (row.goalRatio == 0 || ratio <= row.goalRatio);
        if (!met) status = 1;
        std::printf("%5d %9d | %10d %9d | %9.3f %9.3f %6.2fx | %s%s\n", row.doors, row.players, door.recorded,
                    row.doors - door.recorded, floor.lastSeconds, door.lastSeconds, ratio,
                    row.goalRatio > 0 ? ("all, within " + std::to_string(row.goalRatio).substr(0, 3) + " x").c_str()
                                      : "all",
                    met ? "" : "  MISSED");
        std::fflush(stdout);
    }
    if (growth) {
        std::printf("\none record alone\n%9s | %9s %9s %7s | %s\n", "players", "floor ms", "door ms", "ratio",
                    "door us/1000 players");
        for (int players : kGrowthPlayers) {
            const fs::path floorDir = MakeDirectory(players);
            const Outcome floor = RunTogether(floorDir, 1, true, players);
            fs::remove_all(floorDir);
            const fs::path doorDir = MakeDirectory(players);
            const Outcome door = RunTogether(doorDir, 1, false, players);
            fs::remove_all(doorDir);
            std::printf("%9d | %9.2f %9.2f %6.2fx | %.1f\n", players, floor.lastSeconds * 1e3, door.lastSeconds * 1e3,
                        door.lastSeconds / floor.lastSeconds, door.lastSeconds * 1e6 / players * 1000);
            std::fflush(stdout);
        }
    }
    return status;
}
