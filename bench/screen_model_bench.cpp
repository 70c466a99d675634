// SPDX-License-Identifier: GPL-2.0-or-later
// The local screen's copy of a big ANSI screen: the interpreter and the
// screen model fed the benchmark's art (coloured rows with cursor moves, as
// door_table_tool sends it) as the door gives it to them: the lines joined
// without their line endings, in the pieces the door reads a file in.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/screen/ansi_interpreter.h"
#include "platform/files/line_readers.h"
#include "platform/screen/screen_model.h"

namespace kestrel {
namespace {

std::string JoinedAnsiArt(size_t bytes) {
    std::string art = "\x1b[2J\x1b[0m";
    for (int row = 0; art.size() < bytes; ++row) {
        art += "\x1b[1;3" + std::to_string(row % 8) + "m" + std::string(68, static_cast<char>(0xdb)) + "\x1b[A\x1b[B";
    }
    return art;
}

void BM_FeedAnsiScreen(benchmark::State& state) {
    const std::string art = JoinedAnsiArt(2 * 1024 * 1024);
    const size_t piece = FileLineStream::kDefaultChunkBytes;
    ScreenModel screen;
    AnsiInterpreter ansi(screen);
    for (auto _ : state) {
        for (size_t at = 0; at < art.size(); at += piece) ansi.Feed(std::string_view(art).substr(at, piece));
        benchmark::DoNotOptimize(screen.At(1, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * art.size()));
}
BENCHMARK(BM_FeedAnsiScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
