// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pty_harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace kestrel::testing {

namespace {

// Opens a pty pair; returns the master, fills the slave's path.
int OpenPty(std::string& slavePath) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("no pty name");
    slavePath = name;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

int OpenSlaveHold(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // Raw until the door sets its own mode, so nothing the test sends early
    // is echoed back.
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

bool WriteAllTo(int fd, std::string_view bytes, int timeoutMs = 10000) {
    size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
    }
    return true;
}

// Why a child could not become the door: the step that failed and its
// errno, sent to the parent before the child ends. An exec that works
// closes the pipe (close-on-exec) without a word.
struct StartFailure {
    int systemError = 0;
    char step[40] = {};
};

// In the child: only async-signal-safe calls.
[[noreturn]] void FailStart(int reportFd, const char* step) {
    StartFailure failure;
    failure.systemError = errno;
    for (size_t i = 0; step[i] != '\0' && i + 1 < sizeof failure.step; ++i) failure.step[i] = step[i];
    [[maybe_unused]] const ssize_t written = write(reportFd, &failure, sizeof failure);
    _exit(127);
}

// A pipe for a child's start report, its write end above the descriptors
// a test hands the door (a socket as 6 or 7).
void OpenStartReport(int report[2]) {
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const int high = fcntl(report[1], F_DUPFD_CLOEXEC, 100);
    if (high < 0) throw std::runtime_error("no descriptor for the start report");
    close(report[1]);
    report[1] = high;
}

// What the child said: empty when the exec worked.
std::string ReadStartFailure(int reportFd) {
    StartFailure failure;
    size_t got = 0;
    while (got < sizeof failure) {
        const ssize_t n = read(reportFd, reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof failure) return "";
    return std::string(failure.step) + ": " + std::strerror(failure.systemError);
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

PtyHarness::PtyHarness() {
    char pattern[] = "/tmp/kestrel-e2e-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no temp dir");
    workDir_ = pattern;
    caller_.master = OpenPty(callerSlavePath_);
    console_.master = OpenPty(consoleSlavePath_);
    callerSlaveHold_ = OpenSlaveHold(callerSlavePath_);
    consoleSlaveHold_ = OpenSlaveHold(consoleSlavePath_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(console_.master, TIOCSWINSZ, &size);
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
    pump_ = std::thread([this] { Pump(); });
}

PtyHarness::~PtyHarness() {
    if (pid_ > 0 && exitStatus_ < 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (consoleHolder_ > 0) {
        kill(consoleHolder_, SIGKILL);
        waitpid(consoleHolder_, nullptr, 0);
    }
    StopPump();
    for (int fd : {caller_.master, spareCallerMaster_, console_.master, callerSlaveHold_, consoleSlaveHold_,
                   wakePipe_[0], wakePipe_[1]}) {
        if (fd >= 0) close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
    if (!programCopyDir_.empty()) std::filesystem::remove_all(programCopyDir_, ignored);
}

void PtyHarness::WriteFile(const std::string& name, std::string_view contents) const {
    std::ofstream out(workDir_ + "/" + name, std::ios::binary);
    out << contents;
}

std::string PtyHarness::ReadFile(const std::string& name) const {
    std::ifstream in(workDir_ + "/" + name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void PtyHarness::Start(const std::vector<std::string>& args, Line line, const std::string& binary) {
    const std::string program = ProgramToRun(binary.empty() ? KESTREL_BINARY : binary);
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry && !onlySetEnv_; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = text.substr(0, equals);
        if (name.rfind("KESTREL_", 0) == 0) continue;  // only what the test sets
        env[name] = text.substr(equals + 1);
    }
    env["TERM"] = "xterm";
    env["LINES"] = "25";
    env["COLUMNS"] = "80";
    if (onlySetEnv_) {
        env = {{"TERM", "xterm"}, {"PWD", workDir_}};
    } else if (line == Line::Fossil && !env_.count("KESTREL_CONSOLE")) {
        env["KESTREL_CONSOLE"] = consoleSlavePath_;
    }
    for (const auto& [name, value] : env_) env[name] = value;
    // A preloaded library (faketime) may open files before main and so fill
    // the very descriptors the test wants the door to find closed.
    if (!closedInChild_.empty()) env.erase("LD_PRELOAD");

    std::vector<std::string> envText;
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string terminal = line == Line::Fossil ? callerSlavePath_ : consoleSlavePath_;
    const long maxFd = std::min(sysconf(_SC_OPEN_MAX), 4096L);

    const long fileSizeLimit = fileSizeLimit_;
    const int errorFd = standardErrorPath_.empty()
                            ? -1
                            : open(standardErrorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (runAs_) {
        for (const std::string& slave : {callerSlavePath_, consoleSlavePath_}) {
            if (chown(slave.c_str(), runAsUid_, runAsGid_) != 0) throw std::runtime_error("cannot hand over " + slave);
        }
    }
    int report[2];
    OpenStartReport(report);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        const int fd = open(terminal.c_str(), O_RDWR);
        if (fd < 0) FailStart(report[1], "opening the terminal");
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(errorFd >= 0 ? errorFd : fd, 2);
        // dup2 onto itself would keep close-on-exec.
        if (passedFd_ >= 0 && passedFd_ == inheritedFd_) fcntl(passedFd_, F_SETFD, 0);
        if (passedFd_ >= 0 && passedFd_ != inheritedFd_) dup2(passedFd_, inheritedFd_);
        for (long other = 3; other < maxFd; ++other) {
            if (other != inheritedFd_ && other != report[1]) close(static_cast<int>(other));
        }
        for (int closed : closedInChild_) close(closed);
        if (runAs_ && (setgroups(runAsGroups_.size(), runAsGroups_.data()) != 0 || setgid(runAsGid_) != 0 ||
                       setuid(runAsUid_) != 0)) {
            FailStart(report[1], "becoming the user");
        }
        if (chdir(workDir_.c_str()) != 0) FailStart(report[1], "entering the directory");
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        if (fileSizeLimit >= 0) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        FailStart(report[1], "starting the program");
    }
    close(report[1]);
    const std::string failure = ReadStartFailure(report[0]);
    close(report[0]);
    if (errorFd >= 0) close(errorFd);
    if (passedIsOurs_) close(passedFd_);
    passedFd_ = -1;
    if (!failure.empty()) {
        int status = 0;
        waitpid(pid_, &status, 0);
        exitStatus_ = DecodeStatus(status);
        throw std::runtime_error(program + " could not be started as the door: " + failure);
    }
}

std::string PtyHarness::ProgramToRun(const std::string& program) {
    if (!runAs_) return program;
    // The node user may not reach the build tree (a clone in a home
    // directory of mode 0700): the door runs from a copy of its own.
    if (programCopyDir_.empty()) {
        char pattern[] = "/tmp/kestrel-door-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temp dir for the door's copy");
        programCopyDir_ = pattern;
        chmod(programCopyDir_.c_str(), 0755);
    }
    const std::string copy = programCopyDir_ + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    return copy;
}

void PtyHarness::RunAs(uid_t uid, gid_t gid, std::vector<gid_t> groups) {
    runAs_ = true;
    runAsUid_ = uid;
    runAsGid_ = gid;
    runAsGroups_ = std::move(groups);
}

pid_t PtyHarness::GiveConsoleToProgram(const std::vector<std::string>& argv) {
    termios normal{};
    tcgetattr(consoleSlaveHold_, &normal);
    normal.c_iflag |= ICRNL | IXON;
    normal.c_oflag |= OPOST | ONLCR;
    normal.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    normal.c_cc[VINTR] = 3;
    normal.c_cc[VMIN] = 1;
    normal.c_cc[VTIME] = 0;
    tcsetattr(consoleSlaveHold_, TCSANOW, &normal);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const std::string path = consoleSlavePath_;
    const long maxFd = std::min(sysconf(_SC_OPEN_MAX), 4096L);
    int report[2];
    OpenStartReport(report);
    consoleHolder_ = fork();
    if (consoleHolder_ < 0) throw std::runtime_error("fork failed");
    if (consoleHolder_ == 0) {
        // Only async-signal-safe calls from here on.
        for (long fd = 0; fd < maxFd; ++fd) {
            if (fd != report[1]) close(static_cast<int>(fd));
        }
        setsid();
        const int fd = open(path.c_str(), O_RDWR);  // the session's controlling terminal
        if (fd < 0) FailStart(report[1], "opening the console");
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        execv(pointers[0], pointers.data());
        FailStart(report[1], "starting the program");
    }
    close(report[1]);
    const std::string failure = ReadStartFailure(report[0]);
    close(report[0]);
    if (!failure.empty()) {
        waitpid(consoleHolder_, nullptr, 0);
        consoleHolder_ = -1;
        throw std::runtime_error(args.front() + " could not be started on the console: " + failure);
    }
    return consoleHolder_;
}

void PtyHarness::PassCallerSlaveAs(int childFd) {
    passedFd_ = callerSlaveHold_;
    inheritedFd_ = childFd;
    passedIsOurs_ = false;
}

void PtyHarness::UseTcpCaller(int childFd) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("no loopback connection");
    }
    const int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (door < 0) throw std::runtime_error("no accepted connection");
    fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard lock(mutex_);
        // The pump may be polling the pty's master right now: it is closed at the end.
        spareCallerMaster_ = caller_.master;
        caller_.master = caller;
    }
    const char byte = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
    passedFd_ = door;
    inheritedFd_ = childFd;
    passedIsOurs_ = true;
}

void PtyHarness::ResetCaller() {
    {
        std::lock_guard lock(mutex_);
        const linger abort{1, 0};
        if (caller_.master >= 0) setsockopt(caller_.master, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    CloseCaller();
}

void PtyHarness::Pump() {
    for (;;) {
        pollfd fds[3];
        Stream* streams[3] = {nullptr, nullptr, nullptr};
        nfds_t count = 0;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            if (closeCallerRequested_ && caller_.master >= 0) {
                close(caller_.master);
                caller_.master = -1;
                changed_.notify_all();
            }
            for (Stream* stream : {&caller_, &console_}) {
                if (stream->master < 0 || (stream == &caller_ && callerReadingPaused_) ||
                    (stream == &console_ && consoleReadingPaused_)) {
                    continue;
                }
                streams[count] = stream;
                fds[count++] = {stream->master, POLLIN, 0};
            }
        }
        fds[count++] = {wakePipe_[0], POLLIN, 0};
        if (poll(fds, count, 1000) < 0 && errno != EINTR) return;
        bool quiet = true;
        for (nfds_t i = 0; i + 1 < count; ++i) {
            if (!fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            if (n > 0) {
                streams[i]->data.append(buffer, static_cast<size_t>(n));
                quiet = false;
            }
        }
        if (fds[count - 1].revents) {
            char drain[64];
            while (read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (!quiet) changed_.notify_all();
        // A master whose slave is gone reports a hang-up until it is closed
        // or the slave comes back: do not spin on it.
        for (nfds_t i = 0; i + 1 < count; ++i) {
            if ((fds[i].revents & POLLHUP) && !(fds[i].revents & POLLIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                break;
            }
        }
    }
}

void PtyHarness::StopPump() {
    if (!pump_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const char byte = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
    pump_.join();
}

bool PtyHarness::WriteCaller(std::string_view bytes) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = caller_.master;
    }
    return fd >= 0 && WriteAllTo(fd, bytes);
}

bool PtyHarness::WriteConsole(std::string_view bytes, int timeoutMs) {
    return WriteAllTo(console_.master, bytes, timeoutMs);
}

bool PtyHarness::ReadUntil(Stream& stream, std::string_view text, int timeoutMs) {
    std::unique_lock lock(mutex_);
    size_t found = std::string::npos;
    const bool arrived = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        found = stream.data.find(text, stream.mark);
        return found != std::string::npos;
    });
    if (arrived) stream.mark = found + text.size();
    return arrived;
}

bool PtyHarness::ReadCallerUntil(std::string_view text, int timeoutMs) { return ReadUntil(caller_, text, timeoutMs); }

bool PtyHarness::ReadConsoleUntil(std::string_view text, int timeoutMs) { return ReadUntil(console_, text, timeoutMs); }

int PtyHarness::AwaitCallerAny(const std::vector<std::string>& texts, size_t& from, int timeoutMs) {
    std::unique_lock lock(mutex_);
    int which = -1;
    size_t best = std::string::npos;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (size_t k = 0; k < texts.size(); ++k) {
            const size_t at = caller_.data.find(texts[k], from);
            if (at < best) {
                best = at;
                which = static_cast<int>(k);
            }
        }
        return which >= 0;
    });
    if (which >= 0) from = best + texts[static_cast<size_t>(which)].size();
    return which;
}

std::string PtyHarness::CallerOutput() const {
    std::lock_guard lock(mutex_);
    return caller_.data;
}

std::string PtyHarness::ConsoleOutput() const {
    std::lock_guard lock(mutex_);
    return console_.data;
}

void PtyHarness::PauseCallerReading(bool paused) {
    {
        std::lock_guard lock(mutex_);
        callerReadingPaused_ = paused;
    }
    const char byte = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
}

void PtyHarness::StallConsole() {
    {
        std::lock_guard lock(mutex_);
        consoleReadingPaused_ = true;
    }
    const char byte = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
    const int writer = open(consoleSlavePath_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (writer < 0) return;
    const std::string block(4096, 'f');
    // The kernel moves bytes on between its buffers after a write: full is
    // when the terminal stays unwritable for a while.
    for (pollfd p{writer, POLLOUT, 0}; poll(&p, 1, 100) > 0; p.revents = 0) {
        while (write(writer, block.data(), block.size()) > 0) {
        }
    }
    close(writer);
}

int PtyHarness::CallerBytesWaiting() const {
    std::lock_guard lock(mutex_);
    int waiting = 0;
    if (caller_.master >= 0) ioctl(caller_.master, FIONREAD, &waiting);
    return waiting;
}

pid_t PtyHarness::HandCallerToProcess() {
    int master = -1;
    {
        std::lock_guard lock(mutex_);
        master = caller_.master;
    }
    if (master < 0) return -1;
    const long maxFd = std::min(sysconf(_SC_OPEN_MAX), 4096L);
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls. Nothing but this line stays open: a
        // copy of another harness's line would keep that line up after its
        // test closed it.
        for (long other = 0; other < maxFd; ++other) {
            if (other != master) close(static_cast<int>(other));
        }
        // Read and drop until the line ends.
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) continue;
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) _exit(0);
            pollfd p{master, POLLIN, 0};
            poll(&p, 1, 1000);
        }
    }
    if (child > 0) CloseCaller();
    return child;
}

void PtyHarness::CloseCaller() {
    std::unique_lock lock(mutex_);
    if (caller_.master < 0) return;
    // The pump closes it between two polls, so it never polls a closed
    // descriptor.
    closeCallerRequested_ = true;
    const char byte = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
    changed_.wait(lock, [this] { return caller_.master < 0 || stopping_; });
    lock.unlock();
    if (callerSlaveHold_ >= 0) close(callerSlaveHold_);
    callerSlaveHold_ = -1;
}

int PtyHarness::WaitExit(int timeoutMs) {
    if (exitStatus_ >= 0 || pid_ <= 0) return exitStatus_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = DecodeStatus(status);
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(10, left.count())));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return exitStatus_;
}

namespace {

// Whether a process of the session runs (zombies count as gone).
bool SessionHasProcesses(pid_t session) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        long parent = 0, group = 0, sid = 0;
        if (fields >> state >> parent >> group >> sid && sid == session && state != 'Z') return true;
    }
    return false;
}

}  // namespace

bool PtyHarness::WaitSessionGone(int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (SessionHasProcesses(pid_)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void WriteDoorSetup(const PtyHarness& door, const std::string& dropFileName, const std::string& extraLines) {
    const std::string dropFilePath = dropFileName.starts_with('/') ? dropFileName : door.WorkDir() + "/" + dropFileName;
    door.WriteFile("KESTRL.CFG", dropFilePath + "\r\nTest BBS\r\nSam\r\nMarlowe\r\n" + extraLines + "x\r\n5\r\n" +
                                     door.WorkDir() + "\r\n");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%m-%d-%Y", &local);
    door.WriteFile("KESTRL.USR", "\"" + std::string(today) + "\",\"SOMEONE ELSE\",1\r\n");
}

::testing::AssertionResult PlayToTheClubPrompt(PtyHarness& door, int timeoutMs) {
    const std::pair<const char*, const char*> steps[] = {{" \x1b[6n", "\x1b[1;1R"},
                                                         {"to Continue", "\r"},
                                                         {"y/N", "N"},
                                                         {"Select club", nullptr}};
    for (const auto& [awaited, answer] : steps) {
        if (!door.ReadCallerUntil(awaited, timeoutMs)) {
            return ::testing::AssertionFailure() << "no \"" << awaited << "\" in " << door.CallerOutput()
                                                 << "\nerror log: " << door.ReadFile("PORTCO.ERR");
        }
        if (answer) door.WriteCaller(answer);
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> EmulatedScreen(const PtyHarness& door, const std::string& name, const std::string& bytes) {
    const std::string path = door.WorkDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string command = "/usr/bin/python3 " KESTREL_SOURCE_DIR "/tests/support/screen_text.py " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> rows;
    if (!pipe) return rows;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        std::string row = line;
        if (!row.empty() && row.back() == '\n') row.pop_back();
        rows.push_back(row);
    }
    EXPECT_EQ(pclose(pipe), 0) << "the terminal emulator (python3-pyte, scripts/install-deps.sh) did not run";
    return rows;
}

std::string CallerDoorSys(const std::string& userName, std::string_view lineEnd, int node) {
    const std::string lines[] = {"COM1:",    "2400",   "8",       std::to_string(node),
                                 "2400",     "Y",      "N",       "N",
                                 "N",        userName, "ANYTOWN", "555-1234",
                                 "555-5678", "PASS",   "100",     "5",
                                 "12-01-93", "3600",   "60",      "GR",
                                 "24",       "N",      "1",       "1",
                                 "12/31/99", "7",      "Z",       "0",
                                 "0",        "0",      "1000",    "01/01/70"};
    std::string text;
    for (const std::string& line : lines) text += line + std::string(lineEnd);
    return text;
}

}  // namespace kestrel::testing
