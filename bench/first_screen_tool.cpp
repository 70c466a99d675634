// SPDX-License-Identifier: GPL-2.0-or-later
// The first screen on every kind of caller's line, side by side with its
// floor. Runs the real kestrel-golf binary with its caller on
//   - pty: the caller's pseudo-terminal as standard input and output (FD),
//     the console through KESTREL_CONSOLE;
//   - serial: the caller's pseudo-terminal opened by path (KESTREL_COM1),
//     as a serial line;
//   - socket: a TCP connection on 127.0.0.1 handed over in DOOR32.SYS
//     (comm type 2), telnet on;
// and times each from fork until the title's "Press ENTER to Continue" has
// arrived, the caller answering the cursor-position query at once. The
// floor (first_screen_floor_tool) sends the same bytes the door sent on that
// line in the same run, in one write before the query and one after it.
// Door and floor take turns (--reps of each, after one warm-up call of the
// door that records the bytes); medians, ranges and ratios are printed.
// With strace, one more call of the door on each line is traced and the
// system calls up to the title counted (all of them, the writes among them,
// rt_sigaction).
// Goal: each line within 1.5 x its floor.
//
// Usage: first_screen_tool [--door PATH] [--floor PATH] [--reps N] [--lines pty,serial,socket]
// Exit status: 0 when every goal is met, 1 when one is missed, 2 when the run failed.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pty_bench_support.h"

namespace {

using namespace kestrel::bench;

constexpr double kGoalRatio = 1.5;
const std::string kQuery = "\x1b[6n";
const std::string kTitleEnd = "to Continue ";

enum class Kind { Pty, Serial, Socket };

struct Options {
    Binaries binaries;
    int reps = 21;
    std::string lines = "pty,serial,socket";
    bool Wants(const char* line) const {
        return ("," + lines + ",").find("," + std::string(line) + ",") != std::string::npos;
    }
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    o.binaries = ReadOptions(argc, argv, [&](const std::string& name, const std::string& value) {
        if (name == "--reps") o.reps = std::max(1, std::atoi(value.c_str()));
        else if (name == "--lines") o.lines = value;
        else return false;
        return true;
    });
    return o;
}

// The door's directory: DOOR.SYS for the terminals, DOOR32.SYS for the
// socket (its own configuration), and the score file and play log of a first
// call, so that every timed call goes straight to the title.
class Directory {
public:
    explicit Directory(const std::string& door) : rig_(door) {
        WriteFileTo(Path("KESTRL32.CFG"),
                    Path("DOOR32.SYS") + "\r\nBench BBS\r\nSam\r\nMarlowe\r\nx\r\n5\r\n" + rig_.dir.path + "\r\n");
        rig_.FirstCall(kStepTimeoutMs);
    }
    std::string Path(const std::string& name) const { return rig_.dir.path + "/" + name; }
    const std::string& Dir() const { return rig_.dir.path; }

private:
    DoorRig rig_;
};

// One call: the caller's end of the line, the console, the program.
class Call {
public:
    Call(Kind kind, const Directory& dir) : kind_(kind), dir_(dir) {}
    ~Call() {
        if (tcp_) {
            close(tcp_->caller);
            tcp_->caller = -1;
        } else {
            caller_->CloseMaster();
        }
        if (pid_ > 0) Reap(pid_, 5000);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void StartDoor(const std::string& door) {
        if (kind_ == Kind::Socket) {
            WriteFileTo(dir_.Path("DOOR32.SYS"),
                        "2\n" + std::to_string(tcp_->program) + "\n38400\nBench BBS\n1\nJohn Doe\nJD\n30\n60\n1\n1\n");
        } else {
            WriteFileTo(dir_.Path("DOOR.SYS"), DoorSys());
        }
        const std::vector<std::pair<std::string, std::string>> size = {{"LINES", "25"}, {"COLUMNS", "80"}};
        std::vector<std::pair<std::string, std::string>> env = size;
        started_ = Clock::now();
        switch (kind_) {
        case Kind::Pty:
            env.emplace_back("KESTREL_CONSOLE", console_.slave);
            pid_ = Spawn({door, "KESTRL.CFG", "FD"}, caller_->slave, dir_.Dir(), env);
            break;
        case Kind::Serial:
            env.emplace_back("KESTREL_COM1", caller_->slave);
            pid_ = Spawn({door, "KESTRL.CFG"}, console_.slave, dir_.Dir(), env);
            break;
        case Kind::Socket:
            pid_ = Spawn({door, "KESTRL32.CFG"}, console_.slave, dir_.Dir(), env);
            tcp_->HandOver();
            break;
        }
    }
    void StartFloor(const std::string& floor, const std::string& before, const std::string& after) {
        started_ = Clock::now();
        switch (kind_) {
        case Kind::Pty: pid_ = Spawn({floor, before, after, "-"}, caller_->slave, "/", {}); break;
        case Kind::Serial: pid_ = Spawn({floor, before, after, caller_->slave}, console_.slave, "/", {}); break;
        case Kind::Socket:
            pid_ = Spawn({floor, before, after, "--fd", std::to_string(tcp_->program)}, console_.slave, "/", {});
            tcp_->HandOver();
            break;
        }
    }
    // Answers the query at once and waits for the end of the title; the
    // milliseconds since the fork.
    double ToTitle() {
        if (!reader_.Until(kQuery, kStepTimeoutMs)) Fail("no cursor-position query: " + Printable(reader_.Data()));
        WriteAll(CallerFd(), "\x1b[1;1R");
        if (!reader_.Until(kTitleEnd, kStepTimeoutMs)) Fail("no title: " + Printable(reader_.Data()));
        return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    }
    const std::string& Received() const { return reader_.Data(); }
    pid_t Pid() const { return pid_; }

private:
    int CallerFd() const { return tcp_ ? tcp_->caller : caller_->master; }

    Kind kind_;
    const Directory& dir_;
    std::unique_ptr<Pty> caller_ = kind_ == Kind::Socket ? nullptr : std::make_unique<Pty>();
    std::unique_ptr<TcpLine> tcp_ = kind_ == Kind::Socket ? std::make_unique<TcpLine>() : nullptr;
    Pty console_;
    Drain drainConsole_{console_.master};
    CallerReader reader_{tcp_ ? tcp_->caller : caller_->master};
    pid_t pid_ = -1;
    Clock::time_point started_;
};

struct LineFigures {
    std::vector<double> door;
    std::vector<double> floor;
    std::string calls;  // from strace, when there is one
};

// The system calls of one door call up to the write that ends the title.
std::string CountCalls(Kind kind, const Directory& dir, const std::string& door) {
    const std::string out = dir.Path("strace.out");
    const std::string wrapper = dir.Path("traced-door");
    WriteFileTo(wrapper, "#!/bin/sh\nexec strace -f -qq -s 4096 -o '" + out + "' '" + door + "' \"$@\"\n");
    chmod(wrapper.c_str(), 0755);
    if (system("strace -V > /dev/null 2>&1") != 0) return "no strace here";
    {
        Call call(kind, dir);
        call.StartDoor(wrapper);
        call.ToTitle();
    }
    std::istringstream lines(ReadText(out));
    std::remove(out.c_str());
    long calls = 0, writes = 0, sigactions = 0;
    bool execed = false;
    for (std::string line; std::getline(lines, line);) {
        if (!execed) {
            execed = line.find("execve(\"" + door + "\"") != std::string::npos;
            if (!execed) continue;
        }
        ++calls;
        const bool write = line.find(" write(") != std::string::npos || line.find(" sendto(") != std::string::npos;
        if (write) ++writes;
        if (line.find(" rt_sigaction(") != std::string::npos) ++sigactions;
        if (write && line.find("Continue") != std::string::npos) break;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%ld calls to the title (%ld writes, %ld rt_sigaction)", calls, writes,
                  sigactions);
    return text;
}

LineFigures Measure(Kind kind, const Options& o, const Directory& dir) {
    // The bytes the floor sends: what the door sent in a warm-up call.
    std::string received;
    {
        Call call(kind, dir);
        call.StartDoor(o.binaries.door);
        call.ToTitle();
        received = call.Received();
    }
    const size_t query = received.find(kQuery) + kQuery.size();
    const size_t end = received.find(kTitleEnd, query) + kTitleEnd.size();
    const std::string before = dir.Path("before.bytes");
    const std::string after = dir.Path("after.bytes");
    WriteFileTo(before, received.substr(0, query));
    WriteFileTo(after, received.substr(query, end - query));

    LineFigures figures;
    for (int rep = 0; rep < o.reps; ++rep) {
        {
            Call call(kind, dir);
            call.StartFloor(o.binaries.floor, before, after);
            figures.floor.push_back(call.ToTitle());
        }
        {
            Call call(kind, dir);
            call.StartDoor(o.binaries.door);
            figures.door.push_back(call.ToTitle());
        }
    }
    figures.calls = CountCalls(kind, dir, o.binaries.door);
    return figures;
}

int Run(const Options& o) {
    const Directory dir(o.binaries.door);
    const std::pair<Kind, const char*> kinds[] = {{Kind::Pty, "pty"},
                                                  {Kind::Serial, "serial"},
                                                  {Kind::Socket, "socket"}};
    bool allMet = true;
    std::printf("First screen: fork to the title's end at the caller, %d calls of each (medians, ranges)\n", o.reps);
    std::printf(
        "| line | floor ms | door ms | door / floor | goal | | system calls (door) |\n|---|---|---|---|---|---|---|\n");
    for (const auto& [kind, name] : kinds) {
        if (!o.Wants(name)) continue;
        std::fprintf(stderr, "first_screen_tool: %s\n", name);
        const LineFigures f = Measure(kind, o, dir);
        const double ratio = Median(f.door) / Median(f.floor);
        const bool met = ratio <= kGoalRatio;
        allMet = allMet && met;
        const auto [floorMin, floorMax] = std::minmax_element(f.floor.begin(), f.floor.end());
        const auto [doorMin, doorMax] = std::minmax_element(f.door.begin(), f.door.end());
        std::printf("| %s | %.2f (%.2f - %.2f) | %.2f (%.2f - %.2f) | %.2f x | <= %.1f x | %s | %s |\n", name,
                    Median(f.floor), *floorMin, *floorMax, Median(f.door), *doorMin, *doorMax, ratio, kGoalRatio,
                    Verdict(met), f.calls.c_str());
    }
    std::printf("door %s\n", o.binaries.door.c_str());
    return allMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return RunTool("first_screen_tool", [&] { return Run(ParseOptions(argc, argv)); });
}
