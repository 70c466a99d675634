// SPDX-License-Identifier: GPL-2.0-or-later
// What the waiting door costs. Runs the real kestrel-golf binary with a
// caller on a pseudo-terminal (DOOR.SYS, KESTREL_COM1 = the caller's pty
// slave) and the sysop's console on a second one, plays up to the club
// prompt and measures there:
//   - idle cost: CPU time as a share of one core and wake-ups per second
//     over a quiet spell (default 10 s), from /proc;
//   - keystroke echo latency: keys back to back on the caller's pty, each
//     timed until its echo is back, median and 99th percentile, against a
//     minimal poll() echo program (echo_floor_tool) as the floor, the two
//     taking turns in blocks of keys;
//   - peak resident memory of the door (VmHWM).
// Prints a report and the goals; the exit status is 0 when every goal is
// met, 1 when one is missed, 2 when the run itself failed.
//
// Usage: door_wait_tool [--door PATH] [--floor PATH] [--idle SECONDS] [--keys N]
#include "pty_bench_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestrel::bench;

constexpr double kGoalCpuShare = 0.0002;  // 0.02 % of one core
constexpr double kGoalWakeupsPerSecond = 2.0;
constexpr double kGoalLatencyRatio = 1.5;
constexpr long kGoalPeakKiB = 4 * 1024;
constexpr int kBlockKeys = 50;

struct IdleFigures {
    double seconds = 0;
    double cpuShare = 0;
    double tickShare = 0;
    double wakeupsPerSecond = 0;
    double involuntaryPerSecond = 0;
    std::string wchan;
    int threads = 0;
};

IdleFigures MeasureIdle(pid_t pid, double seconds) {
    const Usage before = ReadUsage(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Usage after = ReadUsage(pid);
    IdleFigures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuShare = (after.cpuSeconds - before.cpuSeconds) / f.seconds;
    f.tickShare = (after.tickSeconds - before.tickSeconds) / f.seconds;
    f.wakeupsPerSecond = static_cast<double>(after.voluntary - before.voluntary) / f.seconds;
    f.involuntaryPerSecond = static_cast<double>(after.involuntary - before.involuntary) / f.seconds;
    f.wchan = ReadText("/proc/" + std::to_string(pid) + "/wchan");
    f.threads = after.threads;
    return f;
}

struct Latency {
    std::vector<double> micros;
    double Percentile(double p) const {
        std::vector<double> sorted = micros;
        std::sort(sorted.begin(), sorted.end());
        const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
        return sorted[index];
    }
    double Median() const { return Percentile(0.5); }
};

// A program on the far side of a caller's line that echoes keys.
struct EchoLine {
    int master;
    CallerReader& reader;
    std::string letterEcho;
    std::string eraseEcho;
    Latency latency;

    // One key; the time until its echo is complete. Keys alternate between
    // a letter and a backspace, so that a prompt with room for one
    // character takes any number of them.
    void Key(int index, bool keep) {
        const bool letter = index % 2 == 0;
        const auto start = Clock::now();
        WriteAll(master, letter ? "X" : "\x08");
        if (!reader.Until(letter ? letterEcho : eraseEcho, 2000)) Fail("no echo for key " + std::to_string(index + 1));
        if (keep) latency.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
};

// Keys back to back, each written when the echo of the one before is back,
// in blocks of blockKeys: a block to the floor, a block to the door, and so
// on, so that load on the machine falls on both alike. Within a block a
// key may arrive while the program is still busy with the one before: what
// it does after its echo counts against it. Block size 1 gives the keys to
// both in turn.
void MeasureEcho(EchoLine& floor, EchoLine& door, int keys, int blockKeys) {
    constexpr int kWarmUp = 20;
    for (int i = 0; i < kWarmUp; ++i) {
        floor.Key(i, false);
        door.Key(i, false);
    }
    for (int done = 0; done < keys; done += blockKeys) {
        const int block = std::min(blockKeys, keys - done);
        for (int i = 0; i < block; ++i) floor.Key(done + i, true);
        for (int i = 0; i < block; ++i) door.Key(done + i, true);
    }
}

struct Options {
    Binaries binaries;
    double idleSeconds = 10;
    int keys = 500;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    o.binaries = ReadOptions(argc, argv, [&](const std::string& name, const std::string& value) {
        if (name == "--idle") o.idleSeconds = std::max(1.0, std::atof(value.c_str()));
        else if (name == "--keys") o.keys = std::max(2, std::atoi(value.c_str()));
        else return false;
        return true;
    });
    return o;
}

int Run(const Options& o) {
    // The floor: the same keys, echoed by the least a program can do.
    FloorAndDoor run(o.binaries.floor, o.binaries.door);
    Pty& caller = run.caller;
    CallerReader& reader = run.reader;
    CallerReader& floorReader = run.floorReader;
    Pty& floorCaller = run.floorCaller;
    const pid_t floorPid = run.floor.pid;
    const pid_t pid = run.door.pid;

    const long startupPeakKiB = StatusField(pid, "", "VmHWM");
    const IdleFigures idle = MeasureIdle(pid, o.idleSeconds);

    // The club prompt echoes a letter in its colour and erases it with
    // backspace, blank, backspace; the floor sends back what it gets.
    EchoLine floorLine{floorCaller.master, floorReader, "X", "\x08", {}};
    EchoLine doorLine{caller.master, reader, "X", "\x08 \x08", {}};
    const Usage beforeKeys = ReadUsage(pid);
    const Usage floorBeforeKeys = ReadUsage(floorPid);
    MeasureEcho(floorLine, doorLine, o.keys, kBlockKeys);
    const double doorCpuPerKey = (ReadUsage(pid).cpuSeconds - beforeKeys.cpuSeconds) / (o.keys + 20) * 1e6;
    const double floorCpuPerKey = (ReadUsage(floorPid).cpuSeconds - floorBeforeKeys.cpuSeconds) / (o.keys + 20) * 1e6;
    // For reference: one key each in turn. Here the door's work after an
    // echo overlaps the floor's next key.
    EchoLine floorTurn{floorCaller.master, floorReader, "X", "\x08", {}};
    EchoLine doorTurn{caller.master, reader, "X", "\x08 \x08", {}};
    MeasureEcho(floorTurn, doorTurn, o.keys, 1);
    const Latency& floor = floorLine.latency;
    const Latency& door = doorLine.latency;
    const long peakKiB = StatusField(pid, "", "VmHWM");
    const long rssKiB = StatusField(pid, "", "VmRSS");
    const long anonKiB = StatusField(pid, "", "RssAnon");
    const long fileKiB = StatusField(pid, "", "RssFile");

    caller.CloseMaster();  // the caller hangs up; the door writes DOOR.SYS back
    Reap(pid, 5000);

    const double ratio = door.Median() / floor.Median();
    const bool cpuMet = idle.cpuShare <= kGoalCpuShare;
    const bool wakeMet = idle.wakeupsPerSecond <= kGoalWakeupsPerSecond;
    const bool echoMet = ratio <= kGoalLatencyRatio;
    const bool memoryMet = peakKiB >= 0 && peakKiB <= kGoalPeakKiB;

    std::printf("Kestrel Golf waiting at the club prompt (%d thread(s), wchan %s)\n", idle.threads, idle.wchan.c_str());
    std::printf("idle cost over %.1f s:\n", idle.seconds);
    std::printf("  CPU                %.4f %% of one core (schedstat)   [goal <= %.2f %%: %s]\n", idle.cpuShare * 100,
                kGoalCpuShare * 100, Verdict(cpuMet));
    std::printf("  CPU (utime+stime)  %.4f %% of one core (clock-tick resolution)\n", idle.tickShare * 100);
    std::printf("  wake-ups           %.2f per second (voluntary switches)   [goal <= %.0f: %s]\n",
                idle.wakeupsPerSecond, kGoalWakeupsPerSecond, Verdict(wakeMet));
    std::printf("  preempted          %.2f per second (involuntary switches)\n", idle.involuntaryPerSecond);
    std::printf(
        "echo latency, %d keys to each (letter, backspace, ...), each written when the echo of the one\n"
        "before is back:\n",
        o.keys);
    std::printf("  back to back, floor and door in alternating blocks of %d keys:\n", kBlockKeys);
    std::printf("    floor (poll echo) median %7.1f us   p99 %7.1f us\n", floor.Median(), floor.Percentile(0.99));
    std::printf("    door              median %7.1f us   p99 %7.1f us\n", door.Median(), door.Percentile(0.99));
    std::printf("    door / floor      %.2f x (median)   [goal <= %.1f x: %s]\n", ratio, kGoalLatencyRatio,
                Verdict(echoMet));
    std::printf("    CPU per key       floor %.1f us, door %.1f us\n", floorCpuPerKey, doorCpuPerKey);
    std::printf("  for reference, one key each in turn:\n");
    std::printf("    floor (poll echo) median %7.1f us   p99 %7.1f us\n", floorTurn.latency.Median(),
                floorTurn.latency.Percentile(0.99));
    std::printf("    door              median %7.1f us   p99 %7.1f us   (%.2f x)\n", doorTurn.latency.Median(),
                doorTurn.latency.Percentile(0.99), doorTurn.latency.Median() / floorTurn.latency.Median());
    std::printf("memory:\n");
    std::printf("  peak resident      %ld KiB after start-up, %ld KiB after the keys (VmHWM)   [goal <= %ld KiB: %s]\n",
                startupPeakKiB, peakKiB, kGoalPeakKiB, Verdict(memoryMet));
    std::printf("  resident now       %ld KiB (VmRSS): %ld KiB anonymous, %ld KiB mapped files\n", rssKiB, anonKiB,
                fileKiB);
    return cpuMet && wakeMet && echoMet && memoryMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return RunTool("door_wait_tool", [&] { return Run(ParseOptions(argc, argv)); });
}
