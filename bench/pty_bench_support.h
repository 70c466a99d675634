// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces shared by the benchmark tools that run the real door: pseudo-
// terminals for the caller and the console, a child on its own controlling
// terminal, reading what the door sends, and the CPU time and context
// switches of a process from /proc.
#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// The build names the binaries next to the tools; these are the fallbacks.
#ifndef KESTREL_DOOR_BINARY
#define KESTREL_DOOR_BINARY "kestrel-golf"
#endif
#ifndef KESTREL_FLOOR_BINARY
#define KESTREL_FLOOR_BINARY "echo_floor_tool"
#endif

extern char** environ;

namespace kestrel::bench {

using Clock = std::chrono::steady_clock;

constexpr int kStepTimeoutMs = 15000;

[[noreturn]] inline void Fail(const std::string& what) { throw std::runtime_error(what); }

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

// A caller's TCP connection on 127.0.0.1, as a BBS hands a door the
// caller's socket: the caller's end (non-blocking) stays here, the other
// end is inherited by the program (HandOver closes it here once it has).
struct TcpLine {
    int caller = -1;
    int program = -1;

    TcpLine() {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Fail("no TCP listener on 127.0.0.1");
        }
        caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Fail("cannot connect to 127.0.0.1");
        }
        program = accept(listener, nullptr, nullptr);  // inherited: no close-on-exec
        close(listener);
        if (program < 0) Fail("no TCP connection");
        const int on = 1;
        setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
    }
    ~TcpLine() {
        HandOver();
        if (caller >= 0) close(caller);
    }
    // The program has its copy: this one goes, so that the caller's hang-up
    // reaches it.
    void HandOver() {
        if (program >= 0) close(program);
        program = -1;
    }
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;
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
        size_t searchFrom = from_;
        for (;;) {
            const size_t at = data_.find(text, searchFrom);
            if (at != std::string::npos) {
                from_ = at + text.size();
                return true;
            }
            // What has been searched need not be searched again (a big screen).
            if (data_.size() >= text.size()) searchFrom = std::max(searchFrom, data_.size() - text.size() + 1);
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
    // Where the last match ended.
    size_t Mark() const { return from_; }

private:
    bool ReadSome(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) return true;
        if (ready <= 0) return false;
        char bytes[65536];
        const ssize_t n = read(fd_, bytes, sizeof bytes);
        if (n <= 0) return false;
        data_.append(bytes, static_cast<size_t>(n));
        return true;
    }
    int fd_;
    std::string data_;
    size_t from_ = 0;
};

inline void WriteAll(int fd, const std::string& bytes) {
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
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& terminal, const std::string& dir,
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
inline void Reap(pid_t pid, int timeoutMs) {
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

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline long StatusField(pid_t pid, const std::string& task, const std::string& name) {
    std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + task + "/status"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
    return -1;
}

// CPU time and context switches of every thread of the process.
struct Usage {
    double cpuSeconds = 0;   // from schedstat (nanoseconds) where it exists
    double tickSeconds = 0;  // utime + stime, in clock ticks
    long voluntary = 0;
    long involuntary = 0;
    int threads = 0;
};

inline Usage ReadUsage(pid_t pid) {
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

inline std::string DoorSys() {
    const char* lines[] = {"COM1:",    "2400",     "8",       "1",        "2400",     "Y",    "N",    "N",
                           "N",        "JOHN DOE", "ANYTOWN", "555-1234", "555-5678", "PASS", "100",  "5",
                           "12-01-93", "3600",     "60",      "GR",       "24",       "N",    "1",    "1",
                           "12/31/99", "7",        "Z",       "0",        "0",        "0",    "1000", "01/01/70"};
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

inline void WriteFileTo(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out) Fail("cannot write " + path);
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
inline std::string Printable(const std::string& bytes) {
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

// Ends a child when it goes out of scope: SIGTERM, then SIGKILL after two
// seconds.
struct ChildProcess {
    pid_t pid;
    explicit ChildProcess(pid_t child) : pid(child) {}
    ~ChildProcess() {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        kill(pid, SIGTERM);
        Reap(pid, 2000);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
};

// The floor program (echo_floor_tool) on the caller's pty, once it answers.
inline pid_t StartFloor(const std::string& floorBinary, Pty& caller, Pty& console, CallerReader& reader) {
    const pid_t pid = Spawn({floorBinary, caller.slave}, console.slave, "/", {});
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        WriteAll(caller.master, "?");
        ready = reader.Until("?", 100);
    }
    if (!ready) {
        kill(pid, SIGKILL);
        Reap(pid, 2000);
        Fail("the echo floor program does not answer");
    }
    reader.Settle(100);
    return pid;
}

// The caller's side of a first call (no score file, no play log yet): the
// door asks for the cursor, shows the credits and ends after Enter.
inline void FinishFirstCall(Pty& caller, pid_t pid, int timeoutMs) {
    CallerReader reader(caller.master);
    if (!reader.Until("\x1b[6n", timeoutMs)) Fail("the door never asked for the cursor position");
    WriteAll(caller.master, "\x1b[1;1R");
    if (!reader.Until("continue:", timeoutMs)) Fail("the door never showed its credits");
    reader.Settle(200);
    WriteAll(caller.master, "\r");
    Reap(pid, 5000);
}

// A door directory: the configuration, a DOOR.SYS for every call (UART
// mode, KESTREL_COM1 = the caller's pty), the score file and the play log.
struct DoorRig {
    std::string door;
    TempDir dir;

    explicit DoorRig(std::string binary) : door(std::move(binary)) {
        WriteFileTo(dir.path + "/KESTRL.CFG",
                    dir.path + "/DOOR.SYS\r\nBench BBS\r\nSam\r\nMarlowe\r\nx\r\n5\r\n" + dir.path + "\r\n");
    }

    pid_t Start(Pty& caller, Pty& console) const {
        WriteFileTo(dir.path + "/DOOR.SYS", DoorSys());
        return Spawn({door, "KESTRL.CFG"}, console.slave, dir.path,
                     {{"KESTREL_COM1", caller.slave}, {"LINES", "25"}, {"COLUMNS", "80"}});
    }

    // The caller on a TCP connection the door inherits (KESTREL_SOCKET),
    // with telnet, as the door takes a socket by default.
    pid_t Start(TcpLine& caller, Pty& console) const {
        WriteFileTo(dir.path + "/DOOR.SYS", DoorSys());
        const pid_t pid =
            Spawn({door, "KESTRL.CFG"}, console.slave, dir.path,
                  {{"KESTREL_SOCKET", std::to_string(caller.program)}, {"LINES", "25"}, {"COLUMNS", "80"}});
        caller.HandOver();
        return pid;
    }

    // A first call creates the score file and the play log: the door then
    // tells the sysop that the log was missing and ends after the credits.
    void FirstCall(int timeoutMs) const {
        Pty caller;
        Pty console;
        Drain drainConsole(console.master);
        FinishFirstCall(caller, Start(caller, console), timeoutMs);
    }
};

// Answers the ANSI query, Enter at the title, "N" at the instructions
// question; returns when the door waits at the club prompt.
inline void PlayToClubPrompt(CallerReader& reader, int master, int timeoutMs) {
    const auto step = [&](const std::string& text) {
        if (reader.Until(text, timeoutMs)) return;
        const std::string& seen = reader.Data();
        Fail("the door never sent \"" + text +
             "\"; the last it sent: " + Printable(seen.substr(seen.size() > 6000 ? seen.size() - 6000 : 0)));
    };
    step("\x1b[6n");
    WriteAll(master, "\x1b[1;1R");
    step("ENTER");
    reader.Settle(200);
    WriteAll(master, "\r");
    step("y/N");
    reader.Settle(200);
    WriteAll(master, "N");
    step("Select club >");
    reader.Settle(500);  // the prompt is drawn and the door waits in GetInput
}

// The floor program echoing on a TCP connection it inherits, once it answers.
inline pid_t StartFloor(const std::string& floorBinary, TcpLine& caller, Pty& console, CallerReader& reader) {
    const pid_t pid = Spawn({floorBinary, "--fd", std::to_string(caller.program)}, console.slave, "/", {});
    caller.HandOver();
    WriteAll(caller.caller, "?");
    if (!reader.Until("?", kStepTimeoutMs)) {
        kill(pid, SIGKILL);
        Reap(pid, 2000);
        Fail("the echo floor program does not answer on its socket");
    }
    reader.Settle(100);
    return pid;
}

// The same on TCP connections: the floor echoing on its socket, the door
// with its caller on a socket (telnet on) and its console on a pty, waiting
// at the club prompt.
struct SocketFloorAndDoor {
    TcpLine floorCaller;
    Pty floorConsole;
    Drain drainFloorConsole{floorConsole.master};
    CallerReader floorReader{floorCaller.caller};
    ChildProcess floor;
    DoorRig rig;
    TcpLine caller;
    Pty console;
    Drain drainConsole{console.master};
    ChildProcess door;
    CallerReader reader{caller.caller};

    SocketFloorAndDoor(const std::string& floorBinary, const std::string& doorBinary)
        : floor(StartFloor(floorBinary, floorCaller, floorConsole, floorReader)), rig(doorBinary), door([&] {
              rig.FirstCall(kStepTimeoutMs);
              return rig.Start(caller, console);
          }()) {
        PlayToClubPrompt(reader, caller.caller, kStepTimeoutMs);
    }
};

// The floor and the door side by side, each with a caller and a console on
// pseudo-terminals whose output is taken as it comes; the door has made its
// score file and play log in a first call and waits at the club prompt.
struct FloorAndDoor {
    Pty floorCaller;
    Pty floorConsole;
    Drain drainFloorConsole{floorConsole.master};
    CallerReader floorReader{floorCaller.master};
    ChildProcess floor;
    DoorRig rig;
    Pty caller;
    Pty console;
    Drain drainConsole{console.master};
    ChildProcess door;
    CallerReader reader{caller.master};

    FloorAndDoor(const std::string& floorBinary, const std::string& doorBinary)
        : floor(StartFloor(floorBinary, floorCaller, floorConsole, floorReader)), rig(doorBinary), door([&] {
              rig.FirstCall(kStepTimeoutMs);
              return rig.Start(caller, console);
          }()) {
        PlayToClubPrompt(reader, caller.master, kStepTimeoutMs);
    }
};

constexpr int kFloodTimeoutMs = 600'000;
constexpr double kMebibyte = 1024.0 * 1024.0;

// A program on the far side of a caller's line, and what it costs.
struct Line {
    pid_t pid;
    int master;
    CallerReader& reader;
    const char* name;
};

struct FloodFigures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Writes the flood and then the closing letter as fast as the program takes
// them; returns when the letter's echo is back.
inline FloodFigures Flood(const Line& line, const std::string& flood, const std::string& closing) {
    const double cpuBefore = ReadUsage(line.pid).cpuSeconds;
    const auto start = Clock::now();
    std::thread writer([&] { WriteAll(line.master, flood + closing); });
    const bool echoed = line.reader.Until(closing, kFloodTimeoutMs);
    writer.join();
    if (!echoed) Fail("no echo of the letter after the flood");
    FloodFigures f;
    f.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuSeconds = ReadUsage(line.pid).cpuSeconds - cpuBefore;
    return f;
}

inline double PerMiB(double seconds, size_t bytes) { return seconds / (static_cast<double>(bytes) / kMebibyte); }

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// The programs a tool runs.
struct Binaries {
    std::string door = KESTREL_DOOR_BINARY;
    std::string floor = KESTREL_FLOOR_BINARY;
};

// Reads "--name value" pairs: --door and --floor into the result, every
// other one through take(name, value), which returns false for a name it
// does not know.
template <class Take>
Binaries ReadOptions(int argc, char** argv, Take take) {
    Binaries binaries;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--door") binaries.door = value;
        else if (name == "--floor") binaries.floor = value;
        else if (!take(name, value)) Fail("unknown option " + name);
    }
    // The programs run in directories of their own.
    binaries.door = std::filesystem::absolute(binaries.door).string();
    binaries.floor = std::filesystem::absolute(binaries.floor).string();
    return binaries;
}

// A tool's main: a caller that hangs up is no signal; a failed run is
// reported and ends with status 2.
template <class Body>
int RunTool(const char* name, Body body) {
    signal(SIGPIPE, SIG_IGN);
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 2;
    }
}

}  // namespace kestrel::bench
