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

#ifndef KESTREL_DOOR_BINARY
#define KESTREL_DOOR_BINARY "kestrel-golf"
#endif
#ifndef KESTREL_FLOOR_BINARY
#define KESTREL_FLOOR_BINARY "echo_floor_tool"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalCpuShare = 0.0002;  // 0.02 % of one core
constexpr double kGoalWakeupsPerSecond = 2.0;
constexpr double kGoalLatencyRatio = 1.5;
constexpr long kGoalPeakKiB = 4 * 1024;
constexpr int kStepTimeoutMs = 15000;
constexpr int kBlockKeys = 50;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

struct Pty {
    int master = -1;
    int slaveHold = -1;  // keeps the pty alive and raw until the program opens it
    std::string slave;

    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("no pseudo-terminal");
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0) Fail("no pseudo-terminal name");
        slave = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        slaveHold = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slaveHold < 0) Fail("cannot open " + slave);
        termios t{};
        tcgetattr(slaveHold, &t);
        cfmakeraw(&t);
        tcsetattr(slaveHold, TCSANOW, &t);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
    }
    ~Pty() {
        CloseMaster();
        if (slaveHold >= 0) close(slaveHold);
    }
    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
};

// Keeps reading a master so that the program on the slave never stalls on
// a full terminal buffer; what it reads is thrown away.
class Drain {
public:
    explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Drain() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run() {
        char bytes[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && read(fd_, bytes, sizeof bytes) <= 0 && !(p.revents & POLLIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nobody on the slave yet
            }
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads the caller's master until the text has arrived after `from`.
class CallerReader {
public:
    explicit CallerReader(int fd) : fd_(fd) {}

    // True when the text arrived in time; `from` moves past the match.
    bool Until(const std::string& text, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t at = data_.find(text, from_);
            if (at != std::string::npos) {
                from_ = at + text.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            if (!ReadSome(static_cast<int>(left))) return false;
        }
    }
    // Reads until nothing more comes for quietMs.
    void Settle(int quietMs) {
        while (ReadSome(quietMs)) {
        }
        from_ = data_.size();
    }
    const std::string& Data() const { return data_; }

private:
    bool ReadSome(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) return true;
        if (ready <= 0) return false;
        char bytes[4096];
        const ssize_t n = read(fd_, bytes, sizeof bytes);
        if (n <= 0) return false;
        data_.append(bytes, static_cast<size_t>(n));
        return true;
    }
    int fd_;
    std::string data_;
    size_t from_ = 0;
};

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            Fail("write to the caller's line failed");
        }
    }
}

// A child on a controlling terminal of its own, in a directory, with env.
pid_t Spawn(const std::vector<std::string>& args, const std::string& terminal, const std::string& dir,
            const std::vector<std::pair<std::string, std::string>>& extraEnv) {
    std::vector<std::string> envText;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("KESTREL_", 0) == 0 || text.rfind("TERM=", 0) == 0) continue;
        envText.push_back(text);
    }
    envText.push_back("TERM=xterm");
    for (const auto& [name, value] : extraEnv) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = args;
    std::vector<char*> argv;
    for (auto& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        setsid();
        const int fd = open(terminal.c_str(), O_RDWR);
        if (fd < 0) _exit(126);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Ends the child: it has the time-out to go by itself, then it is killed.
void Reap(pid_t pid, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long StatusField(pid_t pid, const std::string& task, const std::string& name) {
    std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + task + "/status"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
    return -1;
}

// CPU time and context switches of every thread of the process.
struct Usage {
    double cpuSeconds = 0;  // from schedstat (nanoseconds) where it exists
    double tickSeconds = 0;  // utime + stime, in clock ticks
    long voluntary = 0;
    long involuntary = 0;
    int threads = 0;
};

Usage ReadUsage(pid_t pid) {
    Usage usage;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string task = "/task/" + entry.path().filename().string();
        ++usage.threads;
        std::istringstream schedstat(ReadText("/proc/" + std::to_string(pid) + task + "/schedstat"));
        double ns = 0;
        if (schedstat >> ns) usage.cpuSeconds += ns / 1e9;
        const std::string stat = ReadText("/proc/" + std::to_string(pid) + task + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos) {
            std::istringstream fields(stat.substr(close + 2));
            std::string field;
            long utime = 0, stime = 0;
            for (int i = 3; i <= 15 && (fields >> field); ++i) {
                if (i == 14) utime = std::atol(field.c_str());
                if (i == 15) stime = std::atol(field.c_str());
            }
            usage.tickSeconds += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
        usage.voluntary += StatusField(pid, task, "voluntary_ctxt_switches");
        usage.involuntary += StatusField(pid, task, "nonvoluntary_ctxt_switches");
    }
    return usage;
}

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

std::string DoorSys() {
    const char* lines[] = {"COM1:",    "2400",     "8",        "1",       "2400",     "Y",    "N",  "N",
                           "N",        "JOHN DOE", "ANYTOWN",  "555-1234", "555-5678", "PASS", "100", "5",
                           "12-01-93", "3600",     "60",       "GR",      "24",       "N",    "1",  "1",
                           "12/31/99", "7",        "Z",        "0",       "0",        "0",    "1000", "01/01/70"};
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

void WriteFileTo(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out) Fail("cannot write " + path);
}

struct Options {
    std::string door = KESTREL_DOOR_BINARY;
    std::string floor = KESTREL_FLOOR_BINARY;
    double idleSeconds = 10;
    int keys = 500;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--door") o.door = value;
        else if (name == "--floor") o.floor = value;
        else if (name == "--idle") o.idleSeconds = std::max(1.0, std::atof(value.c_str()));
        else if (name == "--keys") o.keys = std::max(2, std::atoi(value.c_str()));
        else Fail("unknown option " + name);
    }
    return o;
}

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/kestrel-bench-XXXXXX";
        if (!mkdtemp(pattern)) Fail("no temporary directory");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Control characters as \xNN, for messages.
std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

int Run(const Options& o) {
    // The floor: the same keys, echoed by the least a program can do.
    Pty floorCaller;
    Pty floorConsole;
    Drain drainFloorConsole(floorConsole.master);
    const pid_t floorPid = Spawn({o.floor, floorCaller.slave}, floorConsole.slave, "/", {});
    struct FloorCleanup {
        pid_t pid;
        ~FloorCleanup() {
            kill(pid, SIGTERM);
            Reap(pid, 2000);
        }
    } floorCleanup{floorPid};
    CallerReader floorReader(floorCaller.master);
    bool floorReady = false;
    for (int i = 0; i < 100 && !floorReady; ++i) {
        WriteAll(floorCaller.master, "?");
        floorReady = floorReader.Until("?", 100);
    }
    if (!floorReady) Fail("the echo floor program does not answer");
    floorReader.Settle(100);

    TempDir dir;
    WriteFileTo(dir.path + "/KESTRL.CFG",
                dir.path + "/DOOR.SYS\r\nBench BBS\r\nSam\r\nMarlowe\r\nx\r\n5\r\n" + dir.path + "\r\n");
    const auto startDoor = [&](Pty& caller, Pty& console) {
        WriteFileTo(dir.path + "/DOOR.SYS", DoorSys());
        return Spawn({o.door, "KESTRL.CFG"}, console.slave, dir.path,
                     {{"KESTREL_COM1", caller.slave}, {"LINES", "25"}, {"COLUMNS", "80"}});
    };
    // A first call creates the score file and the play log: the door then
    // tells the sysop that the log was missing and ends after the credits.
    {
        Pty caller;
        Pty console;
        Drain drainConsole(console.master);
        const pid_t pid = startDoor(caller, console);
        CallerReader reader(caller.master);
        if (!reader.Until("\x1b[6n", kStepTimeoutMs)) Fail("the door never asked for the cursor position");
        WriteAll(caller.master, "\x1b[1;1R");
        if (!reader.Until("continue:", kStepTimeoutMs)) Fail("the door never showed its credits");
        reader.Settle(200);
        WriteAll(caller.master, "\r");
        Reap(pid, 5000);
    }

    Pty caller;
    Pty console;
    Drain drainConsole(console.master);
    const pid_t pid = startDoor(caller, console);
    CallerReader reader(caller.master);
    struct Cleanup {
        pid_t pid;
        ~Cleanup() {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } cleanup{pid};

    const auto step = [&](const std::string& text, const std::string& answer) {
        if (!reader.Until(text, kStepTimeoutMs)) {
            const std::string& seen = reader.Data();
            Fail("the door never sent \"" + text + "\"; the last it sent: " +
                 Printable(seen.substr(seen.size() > 6000 ? seen.size() - 6000 : 0)));
        }
        if (!answer.empty()) WriteAll(caller.master, answer);
    };
    step("\x1b[6n", "\x1b[1;1R");
    step("ENTER", "");
    reader.Settle(200);
    WriteAll(caller.master, "\r");
    step("y/N", "");
    reader.Settle(200);
    WriteAll(caller.master, "N");
    step("Select club >", "");
    reader.Settle(500);  // the prompt is drawn and the door waits in GetInput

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

    std::printf("Kestrel Golf waiting at the club prompt (%d thread(s), wchan %s)\n", idle.threads,
                idle.wchan.c_str());
    std::printf("idle cost over %.1f s:\n", idle.seconds);
    std::printf("  CPU                %.4f %% of one core (schedstat)   [goal <= %.2f %%: %s]\n",
                idle.cpuShare * 100, kGoalCpuShare * 100, Verdict(cpuMet));
    std::printf("  CPU (utime+stime)  %.4f %% of one core (clock-tick resolution)\n", idle.tickShare * 100);
    std::printf("  wake-ups           %.2f per second (voluntary switches)   [goal <= %.0f: %s]\n",
                idle.wakeupsPerSecond, kGoalWakeupsPerSecond, Verdict(wakeMet));
    std::printf("  preempted          %.2f per second (involuntary switches)\n", idle.involuntaryPerSecond);
    std::printf("echo latency, %d keys to each (letter, backspace, ...), each written when the echo of the one\n"
                "before is back:\n", o.keys);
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
    std::printf("  resident now       %ld KiB (VmRSS): %ld KiB anonymous, %ld KiB mapped files\n", rssKiB,
                anonKiB, fileKiB);
    return cpuMet && wakeMet && echoMet && memoryMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "door_wait_tool: %s\n", e.what());
        return 2;
    }
}
