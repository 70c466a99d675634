// SPDX-License-Identifier: GPL-2.0-or-later
// What a flooding caller costs. Runs the real kestrel-golf binary as
// door_wait_tool does (a caller and a console on pseudo-terminals, played
// to the club prompt) and, beside it, the poll() echo floor
// (echo_floor_tool), and sends both the same floods:
//   - junk: NUL bytes (default 0.9 MiB) at the club prompt, then one letter
//     that each echoes; nothing of the junk can change the door's line;
//   - paste: letters without a blank (default 1 MiB) into the sysop's chat
//     (F10 on the console), then one letter more; every letter is echoed
//     and reaches the right edge, where word wrap looks for a blank;
//   - paced: the junk at a steady rate (default 1 MiB/s), and letters into
//     the chat at a caller's line rate (default 11,520 bytes/s, a 115,200-bit
//     line), each for a few seconds, and the share of one core each program
//     takes meanwhile;
//   - the paste again with the caller on a TCP connection (the door with
//     telnet, as it takes a socket by default; the floor echoing on a
//     socket of its own);
//   - system calls per echoed key on both lines: keys typed into the chat
//     one after the other, each as soon as the last one's echo is back,
//     counted by strace -c (skipped when there is no strace).
// Each flood is written as fast as the program takes it; the time runs
// until the closing letter's echo is back. CPU time is schedstat from /proc.
// Prints CPU seconds per MiB, the door's ratio to the floor, and the goals.
// The paste goal is a third of what a peer door kit takes (1.6 s per MiB).
// Exit status: 0 when every goal is met, 1 when one is missed, 2 when the
// run itself failed.
//
// Usage: flood_tool [--door PATH] [--floor PATH] [--junk BYTES] [--paste BYTES] [--rate BYTES_PER_S]
//                   [--paste-rate BYTES_PER_S] [--seconds S] [--keys N]
#include "pty_bench_support.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include <thread>
#include <unistd.h>

namespace {

using namespace kestrel::bench;

// A flood of junk may cost the door this much CPU per MiB (0.05 s per
// MiB is 5 % of a core at 1 MiB/s), and a paste this much.
constexpr double kGoalJunkSecondsPerMiB = 0.05;
constexpr double kGoalPasteSecondsPerMiB = 1.6 / 3;
// System calls for one echoed key on either line.
constexpr double kGoalCallsPerKey = 3.0;
// Share of one core under the paced floods.
constexpr double kGoalPacedShare = 0.05;

struct Options {
    Binaries binaries;
    size_t junkBytes = 900 * 1024;
    size_t pasteBytes = 1024 * 1024;
    size_t rate = 1024 * 1024;
    size_t pasteRate = 115200 / 10;
    double seconds = 5;
    int keys = 400;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    const auto count = [](const std::string& value) { return std::max(1UL, std::strtoul(value.c_str(), nullptr, 10)); };
    o.binaries = ReadOptions(argc, argv, [&](const std::string& name, const std::string& value) {
        if (name == "--junk") o.junkBytes = count(value);
        else if (name == "--paste") o.pasteBytes = count(value);
        else if (name == "--rate") o.rate = count(value);
        else if (name == "--paste-rate") o.pasteRate = count(value);
        else if (name == "--seconds") o.seconds = std::max(1.0, std::atof(value.c_str()));
        else if (name == "--keys") o.keys = static_cast<int>(count(value));
        else return false;
        return true;
    });
    return o;
}

// A byte repeated at a steady rate, in pieces every 10 ms; the share of one
// core the program takes meanwhile.
double PacedShare(const Line& line, char byte, size_t rate, double seconds) {
    const size_t piece = std::max<size_t>(1, rate / 100);
    const std::string junk(piece, byte);
    const double cpuBefore = ReadUsage(line.pid).cpuSeconds;
    const auto start = Clock::now();
    auto next = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        WriteAll(line.master, junk);
        line.reader.Settle(0);  // take the floor's echo as it comes
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (ReadUsage(line.pid).cpuSeconds - cpuBefore) / wall;
}

// Keys one after the other, each once the last one's echo is back, under
// strace -c; the system calls per key, or -1 without strace. A byte of the
// door's other output ("Z" never is) would end a wait early: the door is in
// the chat, which echoes letters and nothing else.
double CallsPerKey(const Line& line, int keys) {
    const std::string out = "/tmp/kestrel-bench-strace-" + std::to_string(getpid()) + "-" + std::to_string(line.pid);
    const pid_t tracer = fork();
    if (tracer < 0) Fail("fork failed");
    if (tracer == 0) {
        const std::string pid = std::to_string(line.pid);
        execlp("strace", "strace", "-f", "-c", "-q", "-o", out.c_str(), "-p", pid.c_str(), nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // strace attaches
    int status = 0;
    if (waitpid(tracer, &status, WNOHANG) == tracer) return -1;  // no strace here
    for (int i = 0; i < keys; ++i) {
        WriteAll(line.master, "Z");
        if (!line.reader.Until("Z", kStepTimeoutMs)) Fail("no echo of a key under strace");
    }
    line.reader.Settle(100);
    kill(tracer, SIGINT);
    waitpid(tracer, &status, 0);
    // The summary: "% time  seconds  usecs/call  calls  [errors]  syscall",
    // one line a call and a "total" line.
    std::istringstream summary(ReadText(out));
    std::remove(out.c_str());
    double total = -1;
    std::string perCall;
    for (std::string text; std::getline(summary, text);) {
        std::istringstream fields(text);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
        const double calls = std::atof(words[3].c_str());
        if (words.back() == "total") {
            total = calls;
        } else {
            char piece[96];
            std::snprintf(piece, sizeof piece, "%s%s %.2f", perCall.empty() ? "" : ", ", words.back().c_str(),
                          calls / keys);
            perCall += piece;
        }
    }
    if (total < 0) return -1;
    std::printf("  (%s a key: %s)\n", line.name, perCall.c_str());
    return total / keys;
}

// Where the door is in the sysop's chat: F10 on its console.
void StartChat(int consoleMaster, CallerReader& reader) {
    WriteAll(consoleMaster, "\x1b[21~");
    if (!reader.Until("Sysop CHAT active", kStepTimeoutMs)) Fail("the chat did not start");
    reader.Settle(300);
}

int Run(const Options& o) {
    FloorAndDoor run(o.binaries.floor, o.binaries.door);
    Pty& caller = run.caller;
    CallerReader& reader = run.reader;
    const Line floor{run.floor.pid, run.floorCaller.master, run.floorReader, "floor"};
    const Line door{run.door.pid, caller.master, reader, "door"};
    const std::string junk(o.junkBytes, '\0');
    const FloodFigures floorJunk = Flood(floor, junk, "X");
    const FloodFigures doorJunk = Flood(door, junk, "X");
    WriteAll(caller.master, "\x08");  // the club prompt's field is free again
    reader.Settle(200);

    const double floorPaced = PacedShare(floor, '\0', o.rate, o.seconds);
    const double doorPaced = PacedShare(door, '\0', o.rate, o.seconds);
    reader.Settle(200);

    StartChat(run.console.master, reader);
    const std::string paste(o.pasteBytes, 'x');
    const FloodFigures floorPaste = Flood(floor, paste, "Z");
    const FloodFigures doorPaste = Flood(door, paste, "Z");
    const double floorPastePaced = PacedShare(floor, 'y', o.pasteRate, o.seconds);
    const double doorPastePaced = PacedShare(door, 'y', o.pasteRate, o.seconds);
    const double floorCalls = CallsPerKey(floor, o.keys);
    const double doorCalls = CallsPerKey(door, o.keys);

    caller.CloseMaster();  // the caller hangs up; the door writes DOOR.SYS back
    Reap(run.door.pid, 5000);

    // The same paste and keys with the callers on TCP connections.
    SocketFloorAndDoor tcp(o.binaries.floor, o.binaries.door);
    const Line tcpFloor{tcp.floor.pid, tcp.floorCaller.caller, tcp.floorReader, "floor"};
    const Line tcpDoor{tcp.door.pid, tcp.caller.caller, tcp.reader, "door"};
    StartChat(tcp.console.master, tcp.reader);
    const FloodFigures tcpFloorPaste = Flood(tcpFloor, paste, "Z");
    const FloodFigures tcpDoorPaste = Flood(tcpDoor, paste, "Z");
    const double tcpFloorCalls = CallsPerKey(tcpFloor, o.keys);
    const double tcpDoorCalls = CallsPerKey(tcpDoor, o.keys);

    const double junkPerMiB = PerMiB(doorJunk.cpuSeconds, o.junkBytes);
    const double pastePerMiB = PerMiB(doorPaste.cpuSeconds, o.pasteBytes);
    const bool junkMet = junkPerMiB <= kGoalJunkSecondsPerMiB;
    const bool pasteMet = pastePerMiB <= kGoalPasteSecondsPerMiB;
    const bool pacedMet = doorPaced <= kGoalPacedShare;
    const bool pastePacedMet = doorPastePaced <= kGoalPacedShare;
    const double tcpPastePerMiB = PerMiB(tcpDoorPaste.cpuSeconds, o.pasteBytes);
    const bool tcpPasteMet = tcpPastePerMiB <= kGoalPasteSecondsPerMiB;
    // Without strace the counts are not known and the goal is not judged.
    const bool callsMet = doorCalls <= kGoalCallsPerKey && tcpDoorCalls <= kGoalCallsPerKey;
    const auto row = [](const char* what, const FloodFigures& floorFigures, const FloodFigures& doorFigures,
                        size_t bytes) {
        std::printf("%s, %.2f MiB:\n", what, static_cast<double>(bytes) / kMebibyte);
        std::printf("  floor  CPU %8.3f s (%7.4f s per MiB)   wall %7.3f s\n", floorFigures.cpuSeconds,
                    PerMiB(floorFigures.cpuSeconds, bytes), floorFigures.wallSeconds);
        std::printf("  door   CPU %8.3f s (%7.4f s per MiB)   wall %7.3f s\n", doorFigures.cpuSeconds,
                    PerMiB(doorFigures.cpuSeconds, bytes), doorFigures.wallSeconds);
        std::printf("  door / floor  CPU %.2f x   wall %.2f x\n",
                    doorFigures.cpuSeconds / std::max(floorFigures.cpuSeconds, 1e-6),
                    doorFigures.wallSeconds / std::max(floorFigures.wallSeconds, 1e-6));
    };
    std::printf("Kestrel Golf under a caller's flood, against the poll() echo floor\n");
    row("junk (NUL) at the club prompt", floorJunk, doorJunk, o.junkBytes);
    std::printf("  [goal: door <= %.2f s per MiB: %s]\n", kGoalJunkSecondsPerMiB, Verdict(junkMet));
    const auto paced = [](const char* what, double rate, double seconds, double floorShare, double doorShare,
                          bool met) {
        std::printf("%s, %.0f bytes/s for %.0f s:\n", what, rate, seconds);
        std::printf("  floor  %.3f %% of one core\n", floorShare * 100);
        std::printf("  door   %.3f %% of one core   (%.2f x the floor)   [goal <= %.0f %%: %s]\n", doorShare * 100,
                    doorShare / std::max(floorShare, 1e-9), kGoalPacedShare * 100, Verdict(met));
    };
    paced("junk paced", static_cast<double>(o.rate), o.seconds, floorPaced, doorPaced, pacedMet);
    row("paste without blanks into the sysop's chat", floorPaste, doorPaste, o.pasteBytes);
    std::printf("  [goal: door <= %.2f s per MiB: %s]\n", kGoalPasteSecondsPerMiB, Verdict(pasteMet));
    paced("letters into the chat at a caller's line rate", static_cast<double>(o.pasteRate), o.seconds, floorPastePaced,
          doorPastePaced, pastePacedMet);
    row("paste without blanks into the sysop's chat, caller on TCP (telnet)", tcpFloorPaste, tcpDoorPaste,
        o.pasteBytes);
    std::printf("  [goal: door <= %.2f s per MiB: %s]\n", kGoalPasteSecondsPerMiB, Verdict(tcpPasteMet));
    const auto calls = [&](const char* what, double floorFigure, double doorFigure) {
        if (doorFigure < 0) {
            std::printf("%s: no strace here, not counted\n", what);
            return;
        }
        std::printf("%s, %d keys one after the other:\n", what, o.keys);
        std::printf("  floor  %.2f system calls per key\n", floorFigure);
        std::printf("  door   %.2f system calls per key   (%.2f x the floor)   [goal <= %.0f]\n", doorFigure,
                    doorFigure / std::max(floorFigure, 1e-9), kGoalCallsPerKey);
    };
    calls("system calls per echoed key, pty", floorCalls, doorCalls);
    calls("system calls per echoed key, TCP (telnet)", tcpFloorCalls, tcpDoorCalls);
    const bool countsMet = doorCalls < 0 || tcpDoorCalls < 0 || callsMet;
    return junkMet && pasteMet && pacedMet && pastePacedMet && tcpPasteMet && countsMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return RunTool("flood_tool", [&] { return Run(ParseOptions(argc, argv)); });
}
