// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of the leader board for boards of 10, 1,000 and 10,000 players: the
// round-start load, the round's record (score file and play log), the
// sort alone, and the whole board display with its two bulletins.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "screen/output/display.h"
#include "core/session_state.h"
#include "game/state/game_state.h"
#include "game/records/board_order.h"
#include "game/records/quoted_items.h"
#include "game/play/leader_board_screen.h"
#include "game/records/playlog.h"
#include "game/records/score_file.h"
#include "platform/files/replacements.h"
#include "platform/platform.h"
#include "run_state.h"

namespace kestrel {
namespace {

// A keyboard that presses Enter at every prompt, with a line to nobody and
// waits that return at once: the board's own work is all that is timed.
class EnterKeyboard final : public Keyboard {
public:
    std::string ReadKey() override { return "\r"; }
};

struct BenchPlatform {
    SystemClock clock;
    LocalConsole console;
    EnterKeyboard keyboard;
    NoLine line;
    NoShell shell;
    NoWait waiter;

    BenchPlatform() {
        Platform p;
        p.clock = &clock;
        p.console = &console;
        p.keyboard = &keyboard;
        p.line = &line;
        p.shell = &shell;
        p.waiter = &waiter;
        ResetRunState(p);
        SessionState& s = Session();
        s.CrLf = "\r\n";
        s.Esc = "\x1b";
        s.Caller.LocalMode = 1;
        s.Caller.LocalScreenOn = -1;
        s.Caller.AnsiDetected = -1;
        s.Caller.AnsiGraphics = -1;
        s.Caller.ConnectBaud = "LOCAL";
        s.Caller.MinutesLeft = 1440;
        s.Caller.MinutesRemaining = 1440;
        s.ProgramStartMinute = MinuteOfDay();
        s.Caller.CallStartMinute = s.ProgramStartMinute;
        s.InactivityTimeoutSecs = 3600;
        s.Caller.UserName = "Player 1";
    }
};

BenchPlatform& Bench() {
    static BenchPlatform platform;
    return platform;
}

// A fresh directory holding a score file of the given number of players,
// in arrival order with scattered scores.
class ScoreDirectory {
public:
    explicit ScoreDirectory(int players) {
        Bench();
        char pattern[] = "/tmp/kestrel-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::mt19937 random(7);
        std::string text;
        for (int k = 1; k <= players; ++k) {
            const int score = 60 + static_cast<int>(random() % 60);
            text += QuotedItem("12-21-1993") + "\r\n" + QuotedItem("Player " + std::to_string(k)) + "\r\n" +
                    QuotedItem(NumberText(score)) + "\r\n";
        }
        WriteFileAtomic("KESTRL.SCR", text);
        ResetGame();
        Game().BulletinPath = "BLT5";
    }
    ~ScoreDirectory() {
        std::filesystem::current_path(old_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

void BM_LoadLeaderBoard(benchmark::State& state) {
    ScoreDirectory files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LoadLeaderBoard();
        benchmark::DoNotOptimize(Game().Board.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_RecordFinishedRound(benchmark::State& state) {
    ScoreDirectory files(static_cast<int>(state.range(0)));
    LoadLeaderBoard();
    // 130 is worse than any stored score: the score file stays as it is.
    for (auto _ : state) benchmark::DoNotOptimize(RecordFinishedRound(130));
    state.SetComplexityN(state.range(0));
}

// Times one step over a board in file order, put back before every run.
void TimeFromFileOrder(benchmark::State& state, void (*step)()) {
    ScoreDirectory files(static_cast<int>(state.range(0)));
    LoadLeaderBoard();
    const std::vector<BoardEntry> fileOrder = Game().Board;
    for (auto _ : state) {
        state.PauseTiming();
        Game().Board = fileOrder;
        state.ResumeTiming();
        step();
    }
    state.SetComplexityN(state.range(0));
}

void BM_SortLeaderBoard(benchmark::State& state) { TimeFromFileOrder(state, SortLeaderBoard); }
void BM_ShowLeaderBoard(benchmark::State& state) { TimeFromFileOrder(state, ShowLeaderBoard); }

BENCHMARK(BM_LoadLeaderBoard)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_RecordFinishedRound)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_SortLeaderBoard)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ShowLeaderBoard)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
