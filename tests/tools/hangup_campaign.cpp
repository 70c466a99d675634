// SPDX-License-Identifier: GPL-2.0-or-later
// The long random hang-up campaign: hangup_campaign [runs] [first seed]
// [parallel runs] [end limit in ms]. Prints every run that failed and a
// summary; exits 1 when any run failed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/hangup_campaign.h"

using kestrel::testing::HangupRun;

namespace {

int Argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::atoi(argv[index]) : fallback;
}

int Percentile(std::vector<int> values, int percent) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100)];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = Argument(argc, argv, 1, 200);
    const int firstSeed = Argument(argc, argv, 2, 1);
    const int parallel = std::max(1, Argument(argc, argv, 3, 4));
    const int limitMs = Argument(argc, argv, 4, 1000);

    std::vector<HangupRun> results(static_cast<size_t>(runs));
    std::atomic<int> next{0};
    std::mutex printing;
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w) {
        workers.emplace_back([&] {
            for (int i = next++; i < runs; i = next++) {
                results[static_cast<size_t>(i)] =
                    kestrel::testing::RunOneHangup(static_cast<uint32_t>(firstSeed + i), limitMs);
                std::lock_guard lock(printing);
                const HangupRun& run = results[static_cast<size_t>(i)];
                if (!run.Passed()) std::printf("FAILED %s\n", run.Describe().c_str());
                else if (std::getenv("KESTREL_CAMPAIGN_VERBOSE")) std::printf("%s\n", run.Describe().c_str());
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    int failed = 0;
    std::vector<int> times;
    std::map<std::string, int> perKind;
    for (const HangupRun& run : results) {
        if (!run.Passed()) ++failed;
        if (run.endedAfterMs >= 0) times.push_back(run.endedAfterMs);
        ++perKind[std::string(run.fossil ? "FD  " : "UART") + " / " + run.moment];
        ++perKind[std::string("way: ") + kestrel::testing::HangupWayName(run.way)];
    }
    std::printf("%d runs, %d failed (limit %d ms, seeds %d to %d, %d at a time)\n", runs, failed, limitMs, firstSeed,
                firstSeed + runs - 1, parallel);
    std::printf("end after the hang-up: median %d ms, 95th percentile %d ms, longest %d ms\n", Percentile(times, 50),
                Percentile(times, 95), Percentile(times, 100));
    for (const auto& [kind, count] : perKind) std::printf("  %3d  %s\n", count, kind.c_str());
    return failed == 0 ? 0 : 1;
}
