// SPDX-License-Identifier: GPL-2.0-or-later
// The door's performance table in one run: every row measured on this
// machine side by side with a floor (echo_floor_tool, the least a program
// can do to serve a caller's line; `cat` for sending a file), each row
// repeated, medians, ranges and the ratio to the floor, against the goals.
// The caller and the sysop's console are pseudo-terminals, as in
// door_wait_tool.
//
// Rows: exec to the first full screen (a DOOR.SYS caller that answers the
// ANSI query at once); idle wake-ups at a prompt; system calls per idle wake
// and per echoed key (strace -c attached for each phase); the score card of
// a 100,000-player board (leaderboard_bench); peak and remaining memory and
// throughput of a 2 MiB and an 8 MiB ANSI screen; peak resident memory, PSS
// and USS with one node and with four; CPU to the first screen of a LOCAL
// run. The echo latency is door_wait_tool's.
//
// Usage: door_table_tool [--door PATH] [--floor PATH] [--leaderboard PATH]
//                        [--reps N] [--idle SECONDS] [--keys N] [--rows LIST]
// The exit status is 0 when every goal is met, 1 when one is missed, 2 when
// the run failed.
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pty_bench_support.h"

// The door's and the floor's fallbacks are in pty_bench_support.h.
#ifndef KESTREL_LEADERBOARD_BENCH
#define KESTREL_LEADERBOARD_BENCH "leaderboard_bench"
#endif

namespace {

using namespace kestrel::bench;

constexpr int kStepTimeoutMs = 20000;
constexpr long kMiB = 1024 * 1024;

struct Options {
    std::string door = KESTREL_DOOR_BINARY;
    std::string floor = KESTREL_FLOOR_BINARY;
    std::string leaderboard = KESTREL_LEADERBOARD_BENCH;
    int reps = 5;
    // The door ends the call after 180 idle seconds at a prompt.
    double idleSeconds = 170;
    int keys = 500;
    // The rows to measure, comma-separated (default all): startup, resident,
    // screens, scorecard, syscalls, idle.
    std::string rows = "startup,resident,screens,scorecard,syscalls,idle";
    bool Wants(const std::string& row) const { return ("," + rows + ",").find("," + row + ",") != std::string::npos; }
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--door") o.door = value;
        else if (name == "--floor") o.floor = value;
        else if (name == "--leaderboard") o.leaderboard = value;
        else if (name == "--reps") o.reps = std::max(1, std::atoi(value.c_str()));
        else if (name == "--idle") o.idleSeconds = std::clamp(std::atof(value.c_str()), 5.0, 175.0);
        else if (name == "--keys") o.keys = std::max(20, std::atoi(value.c_str()));
        else if (name == "--rows") o.rows = value;
        else Fail("unknown option " + name);
    }
    return o;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The figures of one measure over the repetitions.
struct Samples {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Median() const {
        if (values.empty()) return NAN;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Min() const { return values.empty() ? NAN : *std::min_element(values.begin(), values.end()); }
    double Max() const { return values.empty() ? NAN : *std::max_element(values.begin(), values.end()); }
};

// Private and proportional memory from /proc/<pid>/smaps_rollup, in KiB.
struct MemoryFigures {
    long hwm = 0;
    long rss = 0;
    long pss = 0;
    long uss = 0;
};

long RollupField(const std::string& text, const std::string& name) {
    const size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos) return 0;
    return std::strtol(text.c_str() + at + name.size() + 2, nullptr, 10);
}

MemoryFigures ReadMemory(pid_t pid) {
    const std::string rollup = "\n" + ReadText("/proc/" + std::to_string(pid) + "/smaps_rollup");
    MemoryFigures m;
    m.hwm = StatusField(pid, "", "VmHWM");
    m.rss = StatusField(pid, "", "VmRSS");
    m.pss = RollupField(rollup, "Pss");
    m.uss = RollupField(rollup, "Private_Clean") + RollupField(rollup, "Private_Dirty");
    return m;
}

// A directory the door runs in: configuration, DOOR.SYS, and the score file
// and play log that a first call creates (it then shows its credits and ends).
class DoorDirectory {
public:
    explicit DoorDirectory(const Options& o) : options_(o) {
        WriteFileTo(Path("KESTRL.CFG"),
                    dir_.path + "/DOOR.SYS\r\nBench BBS\r\nSam\r\nMarlowe\r\nx\r\n99\r\n" + dir_.path + "/BLT5\r\n");
        Pty caller;
        Pty console;
        Drain drainConsole(console.master);
        FinishFirstCall(caller, Start(caller, console, false), kStepTimeoutMs);
    }
    std::string Path(const std::string& name) const { return dir_.path + "/" + name; }
    pid_t Start(Pty& caller, Pty& console, bool local) const {
        WriteFileTo(Path("DOOR.SYS"), DoorSys());
        std::vector<std::string> args = {options_.door, "KESTRL.CFG"};
        if (local) args.push_back("LOCAL");
        return Spawn(args, console.slave, dir_.path,
                     {{"KESTREL_COM1", caller.slave}, {"LINES", "25"}, {"COLUMNS", "80"}});
    }

private:
    const Options& options_;
    TempDir dir_;
};

// One call of the door: the caller, the console (drained, or read for a
// local run) and the process, ended on the way out.
class DoorCall {
public:
    DoorCall(const DoorDirectory& dir, bool local = false)
        : started_(Clock::now()), pid_(dir.Start(caller_, console_, local)), reader_(caller_.master),
          consoleReader_(console_.master) {
        if (!local) drain_ = std::make_unique<Drain>(console_.master);
    }
    ~DoorCall() {
        drain_.reset();
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    DoorCall(const DoorCall&) = delete;
    DoorCall& operator=(const DoorCall&) = delete;

    void Expect(const std::string& text) {
        if (!reader_.Until(text, kStepTimeoutMs)) {
            const std::string& seen = reader_.Data();
            Fail("the door never sent \"" + Printable(text) +
                 "\"; the last it sent: " + Printable(seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0)));
        }
    }
    void Send(const std::string& bytes) { WriteAll(caller_.master, bytes); }
    void AnswerAnsi() {
        Expect("\x1b[6n");
        Send("\x1b[1;1R");
    }
    // From the start to the instructions question.
    void ToInstructionsQuestion() {
        AnswerAnsi();
        Expect("to Continue ");
        reader_.Settle(200);
        Send("\r");
        Expect("y/N");
        reader_.Settle(300);
    }
    void ToClubPrompt() {
        ToInstructionsQuestion();
        Send("N");
        Expect("Select club >");
        reader_.Settle(500);  // the prompt is drawn and the door waits in GetInput
    }
    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }
    CallerReader& Reader() { return reader_; }
    CallerReader& ConsoleReader() { return consoleReader_; }
    int CallerFd() const { return caller_.master; }

private:
    Clock::time_point started_;
    Pty caller_;
    Pty console_;
    pid_t pid_;
    CallerReader reader_;
    CallerReader consoleReader_;
    std::unique_ptr<Drain> drain_;
};

// The floor program on a line of its own, echoing.
class FloorCall {
public:
    explicit FloorCall(const Options& o)
        : started_(Clock::now()), pid_(Spawn({o.floor, caller_.slave}, console_.slave, "/", {})),
          reader_(caller_.master), drain_(console_.master) {
        WriteAll(caller_.master, "?");  // waits in the line until the floor opens it
        if (!reader_.Until("?", kStepTimeoutMs)) Fail("the echo floor program does not answer");
        firstEchoMs_ = MsSince(started_);
        firstEchoCpuMs_ = ReadUsage(pid_).cpuSeconds * 1000;
    }
    ~FloorCall() {
        kill(pid_, SIGTERM);
        Reap(pid_, 2000);
    }
    FloorCall(const FloorCall&) = delete;
    FloorCall& operator=(const FloorCall&) = delete;
    pid_t Pid() const { return pid_; }
    double FirstEchoMs() const { return firstEchoMs_; }
    double FirstEchoCpuMs() const { return firstEchoCpuMs_; }
    CallerReader& Reader() { return reader_; }
    int CallerFd() const { return caller_.master; }

private:
    Clock::time_point started_;
    Pty caller_;
    Pty console_;
    pid_t pid_;
    CallerReader reader_;
    Drain drain_;
    double firstEchoMs_ = 0;
    double firstEchoCpuMs_ = 0;
};

// strace attached to a running process for one phase. Only calls that
// finished inside the phase count: a poll that is still blocking when strace
// leaves is the next wake's.
class SyscallCount {
public:
    explicit SyscallCount(pid_t pid)
        : out_(std::filesystem::temp_directory_path() / ("kestrel-strace-" + std::to_string(pid))),
          consoleFds_(ConsoleDescriptors(pid)) {
        int errors[2];
        if (pipe(errors) != 0) Fail("no pipe");
        strace_ = fork();
        if (strace_ == 0) {
            dup2(errors[1], 2);
            close(errors[0]);
            execlp("strace", "strace", "-f", "-o", out_.c_str(), "-p", std::to_string(pid).c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(errors[1]);
        CallerReader messages(errors[0]);
        attached_ = messages.Until("attached", 5000);
        close(errors[0]);
        if (!attached_) Reap(strace_, 100);
    }
    bool Attached() const { return attached_; }
    // Detaches and returns the finished calls by name, with "total",
    // "wakes" (the blocking polls among them) and "console" (the writes to
    // the sysop's console among them).
    std::map<std::string, long> Stop() {
        std::map<std::string, long> calls;
        if (!attached_) return calls;
        kill(strace_, SIGINT);
        waitpid(strace_, nullptr, 0);
        std::istringstream lines(ReadText(out_.string()));
        std::string line;
        while (std::getline(lines, line)) {
            // "<pid>  name(arguments) = result"; the call strace found under
            // way when it attached finished inside the phase all the same.
            const size_t name = line.find_first_not_of("0123456789 ");
            const size_t open = line.find('(', name);
            if (name == std::string::npos || open == std::string::npos) continue;
            if (line.find(" = ", open) == std::string::npos || line.find("<unfinished") != std::string::npos) continue;
            const std::string call = line.substr(name, open - name);
            ++calls[call];
            ++calls["total"];
            if (call == "write" && consoleFds_.count(std::atoi(line.c_str() + open + 1)) != 0) ++calls["console"];
            // A wake ends a poll that could block: its time-out is not 0.
            const size_t close = line.rfind(") = ");
            const size_t comma = line.rfind(", ", close);
            if (call == "restart_syscall" ||
                (call == "poll" && comma != std::string::npos && line.substr(comma + 2, close - comma - 2) != "0")) {
                ++calls["wakes"];
            }
        }
        std::filesystem::remove(out_);
        return calls;
    }

private:
    // The door's standard output is the sysop's console in UART mode; the
    // renderer writes through a descriptor of its own on the same terminal.
    static std::set<int> ConsoleDescriptors(pid_t pid) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
        std::error_code error;
        const auto console = std::filesystem::read_symlink(fds + "1", error);
        std::set<int> found = {1};
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) == console) {
                found.insert(std::atoi(entry.path().filename().c_str()));
            }
        }
        return found;
    }

    std::filesystem::path out_;
    std::set<int> consoleFds_;
    pid_t strace_ = -1;
    bool attached_ = false;
};

long Calls(const std::map<std::string, long>& calls, const std::string& name) {
    const auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

// Blocking waits that ended.
long Wakes(const std::map<std::string, long>& calls) { return Calls(calls, "wakes"); }

// An ANSI screen file of about `bytes`: coloured rows of blocks, each line
// with a cursor move, so that it is sent in one piece.
std::string AnsiScreen(long bytes) {
    std::string art = "\x1b[2J\x1b[0m";
    for (int row = 0; static_cast<long>(art.size()) < bytes; ++row) {
        art += "\x1b[1;3" + std::to_string(row % 8) + "m" + std::string(68, static_cast<char>(0xdb)) +
               "\x1b[A\x1b[B\r\n";
    }
    return art;
}

// Reads a line until a NUL has come (the end of an ANSI screen from the
// door) or `bytes` have; returns the bytes read. Every read is searched for
// the NUL either way.
long ReadUntilDone(int fd, long bytes, bool untilNul) {
    std::vector<char> buffer(1 << 16);
    long total = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) continue;
            break;
        }
        total += n;
        // Both readers look for the NUL, so that the door and cat are read
        // at the same cost.
        const bool nul = std::memchr(buffer.data(), 0, static_cast<size_t>(n)) != nullptr;
        if (untilNul && nul) return total;
        if (!untilNul && total >= bytes) return total;
    }
    Fail("the screen did not arrive in a minute");
}

struct Row {
    std::string measure;
    std::string floor;
    std::string door;
    std::string ratio;
    std::string goal;
    bool met = true;
    bool judged = true;
};

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// "median (min - max)"
std::string Spread(const Samples& s, const char* number) {
    const std::string f = std::string(number) + " (" + number + " - " + number + ")";
    return Format(f.c_str(), s.Median(), s.Min(), s.Max());
}

class Table {
public:
    void Add(Row row) { rows_.push_back(std::move(row)); }
    bool AllMet() const {
        return std::all_of(rows_.begin(), rows_.end(), [](const Row& r) { return !r.judged || r.met; });
    }
    void Print() const {
        std::printf(
            "\n| measure | floor | door (median, range) | door / floor | goal | |\n|---|---|---|---|---|---|\n");
        for (const Row& r : rows_) {
            std::printf("| %s | %s | %s | %s | %s | %s |\n", r.measure.c_str(), r.floor.c_str(), r.door.c_str(),
                        r.ratio.c_str(), r.goal.c_str(),
                        !r.judged ? ""
                        : r.met   ? "met"
                                  : "MISSED");
        }
    }

private:
    std::vector<Row> rows_;
};

void Progress(const char* what) { std::fprintf(stderr, "door_table_tool: %s\n", what); }

void MeasureStartup(const Options& o, const DoorDirectory& dir, Table& table) {
    Progress("exec to the first screen, remote and LOCAL");
    Samples door, floor, localCpu, floorCpu, localMs;
    for (int rep = 0; rep < o.reps; ++rep) {
        {
            FloorCall f(o);
            floor.Add(f.FirstEchoMs());
            floorCpu.Add(f.FirstEchoCpuMs());
        }
        {
            DoorCall call(dir);
            call.AnswerAnsi();
            call.Expect("to Continue ");
            door.Add(MsSince(call.Started()));
        }
        {
            DoorCall call(dir, true);
            if (!call.ConsoleReader().Until("Continue", kStepTimeoutMs)) Fail("no title on the local console");
            localMs.Add(MsSince(call.Started()));
            localCpu.Add(ReadUsage(call.Pid()).cpuSeconds * 1000);
        }
    }
    table.Add({"exec to the first full screen, DOOR.SYS caller answering the ANSI query at once",
               Spread(floor, "%.2f") + " ms", Spread(door, "%.2f") + " ms",
               Format("%.1f x", door.Median() / floor.Median()), "<= 10 ms", door.Median() <= 10});
    table.Add({"start-up CPU to the first screen, LOCAL (wall time " + Format("%.2f ms", localMs.Median()) + ")",
               Spread(floorCpu, "%.2f") + " ms", Spread(localCpu, "%.2f") + " ms",
               Format("%.1f x", localCpu.Median() / floorCpu.Median()), "<= 2.4 ms", localCpu.Median() <= 2.4});
}

void MeasureIdle(const Options& o, const DoorDirectory& dir, Table& table) {
    Progress("idle at the club prompt (this takes the idle time)");
    FloorCall floor(o);
    DoorCall call(dir);
    call.ToClubPrompt();
    const Usage floorBefore = ReadUsage(floor.Pid());
    const Usage before = ReadUsage(call.Pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.idleSeconds));
    const double seconds = MsSince(start) / 1000;
    const Usage after = ReadUsage(call.Pid());
    const double wakes = static_cast<double>(after.voluntary - before.voluntary) / seconds;
    const double cpuShare = (after.cpuSeconds - before.cpuSeconds) / seconds;
    const double floorWakes = static_cast<double>(ReadUsage(floor.Pid()).voluntary - floorBefore.voluntary) / seconds;
    table.Add({"idle wake-ups per second at a prompt, over " + Format("%.0f s", seconds),
               Format("%.3f / s", floorWakes), Format("%.3f / s (CPU %.4f %% of a core)", wakes, cpuShare * 100), "-",
               "<= 0.1 / s", wakes <= 0.1});
}

void MeasureSyscalls(const Options& o, const DoorDirectory& dir, Table& table) {
    Progress("system calls per idle wake and per key (strace)");
    FloorCall floor(o);
    DoorCall call(dir);
    call.ToClubPrompt();
    // Idle: one status refresh for a new minute may fall in these 45 s (none
    // when they run from just after one minute to before the next); the
    // re-open at 50 idle seconds does not.
    SyscallCount idleCount(call.Pid());
    if (!idleCount.Attached()) {
        table.Add({"system calls per idle wake / per echoed key", "-", "strace could not attach", "-", "1 / 3", false});
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(45));
    const auto idleCalls = idleCount.Stop();

    const int keys = std::min(o.keys, 200);
    // Keys alternate between a letter and backspace, so that the field of
    // two characters takes any number of them.
    const auto typeKeys = [keys](int fd, CallerReader& reader, const char* erased) {
        for (int i = 0; i < keys; ++i) {
            const bool letter = i % 2 == 0;
            WriteAll(fd, letter ? "X" : "\x08");
            if (!reader.Until(letter ? "X" : erased, 5000)) Fail("no echo for key " + std::to_string(i + 1));
        }
    };
    SyscallCount floorKeys(floor.Pid());
    typeKeys(floor.CallerFd(), floor.Reader(), "\x08");
    const auto floorCalls = floorKeys.Stop();
    SyscallCount doorKeys(call.Pid());
    typeKeys(call.CallerFd(), call.Reader(), "\x08 \x08");
    const auto doorCalls = doorKeys.Stop();

    // The writes that draw the sysop's console (a status line with a new
    // minute, the screen once the typing pauses) are the mirror's work, which
    // the floor does not do: they are counted apart.
    const long wakes = std::max(1L, Wakes(idleCalls));
    const long idleDrawing = Calls(idleCalls, "console");
    const long keyDrawing = Calls(doorCalls, "console");
    const double perWake = static_cast<double>(Calls(idleCalls, "total") - idleDrawing) / static_cast<double>(wakes);
    const double perKey = static_cast<double>(Calls(doorCalls, "total") - keyDrawing) / keys;
    const double floorPerKey = static_cast<double>(Calls(floorCalls, "total")) / keys;
    const std::string detail = Format(" [per key: poll %.2f, read %.2f, write %.2f]",
                                      static_cast<double>(Calls(doorCalls, "poll")) / keys,
                                      static_cast<double>(Calls(doorCalls, "read")) / keys,
                                      static_cast<double>(Calls(doorCalls, "write")) / keys);
    std::string idleDetail = " [idle:";
    for (const auto& [name, count] : idleCalls) {
        if (name != "total" && name != "wakes") idleDetail += " " + name + " " + std::to_string(count);
    }
    idleDetail += "]";
    table.Add({"system calls per idle wake / per echoed key, without the console's drawing (" +
                   std::to_string(Wakes(idleCalls)) + " wakes and " + std::to_string(idleDrawing) +
                   " console writes in 45 s; " + std::to_string(keys) + " keys and " + std::to_string(keyDrawing) +
                   " console writes)",
               Format("- / %.2f", floorPerKey), Format("%.2f / %.2f", perWake, perKey) + idleDetail + detail,
               Format("- / %.2f x", perKey / floorPerKey), "1 / 3", perWake <= 1.0 && perKey <= 3.0});

    // The same keys with the callers on TCP connections (the door with
    // telnet, as it takes a socket by default).
    SocketFloorAndDoor tcp(o.floor, o.door);
    SyscallCount tcpFloorKeys(tcp.floor.pid);
    typeKeys(tcp.floorCaller.caller, tcp.floorReader, "\x08");
    const auto tcpFloorCalls = tcpFloorKeys.Stop();
    SyscallCount tcpDoorKeys(tcp.door.pid);
    typeKeys(tcp.caller.caller, tcp.reader, "\x08 \x08");
    const auto tcpDoorCalls = tcpDoorKeys.Stop();
    const long tcpDrawing = Calls(tcpDoorCalls, "console");
    const double tcpPerKey = static_cast<double>(Calls(tcpDoorCalls, "total") - tcpDrawing) / keys;
    const double tcpFloorPerKey = static_cast<double>(Calls(tcpFloorCalls, "total")) / keys;
    std::string tcpDetail = " [per key:";
    for (const auto& [name, count] : tcpDoorCalls) {
        if (name != "total" && name != "wakes" && name != "console") {
            tcpDetail += " " + name + Format(" %.2f", static_cast<double>(count) / keys);
        }
    }
    tcpDetail += "]";
    table.Add({"system calls per echoed key, caller on TCP with telnet, without the console's drawing (" +
                   std::to_string(keys) + " keys and " + std::to_string(tcpDrawing) + " console writes)",
               Format("%.2f", tcpFloorPerKey), Format("%.2f", tcpPerKey) + tcpDetail,
               Format("%.2f x", tcpPerKey / tcpFloorPerKey), "3", tcpPerKey <= 3.0});
}

void MeasureScoreCard(const Options& o, Table& table) {
    Progress("score card of a 100,000-player board");
    const std::string command = o.leaderboard +
                                " --benchmark_filter='BM_ShowLeaderBoard/100000$' --benchmark_repetitions=" +
                                std::to_string(std::max(3, o.reps)) + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    Samples seconds;
    if (out) {
        char line[512];
        while (std::fgets(line, sizeof line, out)) {
            char name[128];
            double time = 0;
            char unit[8];
            if (std::sscanf(line, "%127s %lf %7s", name, &time, unit) != 3) continue;
            const std::string n = name;
            if (n.rfind("BM_ShowLeaderBoard/100000", 0) != 0 || n.find('_', 20) != std::string::npos) continue;
            const double scale = std::string(unit) == "ns"   ? 1e-9
                                 : std::string(unit) == "us" ? 1e-6
                                 : std::string(unit) == "ms" ? 1e-3
                                                             : 1;
            seconds.Add(time * scale);
        }
        pclose(out);
    }
    if (seconds.values.empty()) {
        table.Add({"score card (leader board screen) at 100,000 players", "-", "not measured (" + o.leaderboard + ")",
                   "-", "<= 0.2 s", false});
        return;
    }
    table.Add({"score card (leader board screen) at 100,000 players", "-", Spread(seconds, "%.3f") + " s", "-",
               "<= 0.2 s", seconds.Median() <= 0.2});
}

// Two processors for a pipe's two ends, the same for cat and for the door:
// a writer and a reader that the scheduler moves between processors (or
// puts on one) vary the rate by half from one run to the next. None on a
// machine with fewer than three.
struct PipeEnds {
    int writer = -1;
    int reader = -1;
    bool Pinned() const { return writer >= 0; }
};

PipeEnds ChoosePipeEnds() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 3) return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
    return {cpus[cpus.size() - 1], cpus[cpus.size() - 2]};
}

void PinTo(pid_t pid, int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(pid, sizeof one, &one);
}

// Pins this thread to the reader's processor for the scope, and gives it
// back its processors after.
class ReaderPinned {
public:
    explicit ReaderPinned(const PipeEnds& ends) {
        sched_getaffinity(0, sizeof saved_, &saved_);
        PinTo(0, ends.reader);
    }
    ~ReaderPinned() { sched_setaffinity(0, sizeof saved_, &saved_); }
    ReaderPinned(const ReaderPinned&) = delete;
    ReaderPinned& operator=(const ReaderPinned&) = delete;

private:
    cpu_set_t saved_;
};

// A pair (cat, then the door) takes a fraction of a second, and single
// pairs on a shared machine vary by a third; the median of 15 pairs still
// moved by a tenth from one run to the next: at least kScreenPairs of them.
constexpr int kScreenPairs = 31;

void MeasureBigScreens(const Options& o, const DoorDirectory& dir, Table& table) {
    const int pairs = std::max(o.reps, kScreenPairs);
    const PipeEnds ends = ChoosePipeEnds();
    if (ends.Pinned()) {
        std::printf("door_table_tool: big screens with the writer on processor %d and the reader on %d\n", ends.writer,
                    ends.reader);
    }
    for (const long size : {2 * kMiB, 8 * kMiB}) {
        const std::string label = std::to_string(size / kMiB) + " MiB";
        Progress(("an ANSI screen of " + label).c_str());
        const std::string art = AnsiScreen(size);
        WriteFileTo(dir.Path("KESTRL.ANS"), art);
        const std::string copy = dir.Path("CAT.ANS");
        WriteFileTo(copy, art);
        Samples doorRate, catRate, shares, peakAbove, staysAbove, peak;
        for (int rep = 0; rep < pairs; ++rep) {
            {
                Pty line;
                Pty console;
                const ReaderPinned pinned(ends);
                const auto start = Clock::now();
                const pid_t cat = Spawn({"/bin/cat", copy}, line.slave, "/", {});
                PinTo(cat, ends.writer);
                const long got = ReadUntilDone(line.master, static_cast<long>(art.size()), false);
                catRate.Add(static_cast<double>(got) / MsSince(start) / 1000);
                Reap(cat, 2000);
            }
            DoorCall call(dir);
            call.ToInstructionsQuestion();
            const MemoryFigures before = ReadMemory(call.Pid());
            PinTo(call.Pid(), ends.writer);
            const ReaderPinned pinned(ends);
            const auto start = Clock::now();
            call.Send("Y");
            const long got = ReadUntilDone(call.CallerFd(), 0, true);
            doorRate.Add(static_cast<double>(got) / MsSince(start) / 1000);
            shares.Add(doorRate.values.back() / catRate.values.back());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const MemoryFigures after = ReadMemory(call.Pid());
            peak.Add(static_cast<double>(after.hwm) / 1024);
            peakAbove.Add(static_cast<double>(after.hwm - before.rss) / 1024);
            staysAbove.Add(static_cast<double>(after.rss - before.rss) / 1024);
        }
        std::filesystem::remove(dir.Path("KESTRL.ANS"));
        std::filesystem::remove(copy);
        table.Add(
            {"peak memory sending a " + label + " ANSI screen (VmHWM; above the resident size before; what stays)", "-",
             Spread(peak, "%.2f") + " MiB; " + Format("+%.2f MiB; +%.2f MiB", peakAbove.Median(), staysAbove.Median()),
             "-", "<= 1 MiB above idle, freed after", peakAbove.Median() <= 1.0 && staysAbove.Median() <= 0.25});
        // The share is judged pair by pair: cat and the door take turns, so
        // each pair saw the same load.
        const double share = shares.Median();
        table.Add({"throughput of a " + label + " ANSI screen (MB/s; floor: cat; the share is the median of the pairs)",
                   Spread(catRate, "%.1f"), Spread(doorRate, "%.1f"), Spread(shares, "%.2f"), ">= 0.9 of cat",
                   share >= 0.9});
    }
}

void MeasureResident(const Options& o, const DoorDirectory& dir, Table& table) {
    Progress("resident memory with one node and with four");
    Samples hwm, pss1, uss1, pss4, uss4, floorHwm, floorPss, floorUss;
    for (int rep = 0; rep < std::min(o.reps, 3); ++rep) {
        {
            FloorCall floor(o);
            const MemoryFigures f = ReadMemory(floor.Pid());
            floorHwm.Add(static_cast<double>(f.hwm));
            floorPss.Add(static_cast<double>(f.pss));
            floorUss.Add(static_cast<double>(f.uss));
            DoorCall call(dir);
            call.ToClubPrompt();
            const MemoryFigures m = ReadMemory(call.Pid());
            hwm.Add(static_cast<double>(m.hwm));
            pss1.Add(static_cast<double>(m.pss));
            uss1.Add(static_cast<double>(m.uss));
        }
        // Four nodes at once, each in a directory of its own.
        std::vector<std::unique_ptr<DoorDirectory>> dirs;
        std::vector<std::unique_ptr<DoorCall>> calls;
        for (int node = 0; node < 4; ++node) dirs.push_back(std::make_unique<DoorDirectory>(o));
        for (int node = 0; node < 4; ++node) {
            calls.push_back(std::make_unique<DoorCall>(*dirs[node]));
            calls.back()->ToClubPrompt();
        }
        double pss = 0, uss = 0;
        for (const auto& call : calls) {
            const MemoryFigures m = ReadMemory(call->Pid());
            pss += static_cast<double>(m.pss) / 4;
            uss += static_cast<double>(m.uss) / 4;
        }
        pss4.Add(pss);
        uss4.Add(uss);
    }
    table.Add({"peak resident (VmHWM) at the club prompt", Spread(floorHwm, "%.0f") + " KiB",
               Spread(hwm, "%.0f") + " KiB", Format("%.2f x", hwm.Median() / floorHwm.Median()), "<= 1.2 x the floor",
               hwm.Median() <= 1.2 * floorHwm.Median()});
    table.Add({"private memory (USS) with 1 / 4 nodes, per node", Format("%.0f KiB", floorUss.Median()),
               Format("%.0f / %.0f KiB", uss1.Median(), uss4.Median()),
               Format("%.1f x", uss4.Median() / floorUss.Median()), "<= 150 KiB", uss4.Median() <= 150});
    table.Add({"proportional memory (PSS) with 1 / 4 nodes, per node", Format("%.0f KiB", floorPss.Median()),
               Format("%.0f / %.0f KiB", pss1.Median(), pss4.Median()),
               Format("%.1f x", pss1.Median() / floorPss.Median()), "(least for many nodes)", true, false});
}

int Run(const Options& o) {
    const DoorDirectory dir(o);
    Table table;
    if (o.Wants("startup")) MeasureStartup(o, dir, table);
    if (o.Wants("resident")) MeasureResident(o, dir, table);
    if (o.Wants("screens")) MeasureBigScreens(o, dir, table);
    if (o.Wants("scorecard")) MeasureScoreCard(o, table);
    if (o.Wants("syscalls")) MeasureSyscalls(o, dir, table);
    if (o.Wants("idle")) MeasureIdle(o, dir, table);
    std::printf("door %s, %d repetitions (medians; ranges in brackets)\n", o.door.c_str(), o.reps);
    table.Print();
    return table.AllMet() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "door_table_tool: %s\n", e.what());
        return 2;
    }
}
