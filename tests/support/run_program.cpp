// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace kestrel::testing {

namespace {

// A killed program is gone at once; this only bounds the wait for it.
constexpr int kKilledReapMs = 10000;

// The child's pid, or -1 with the reason in `failure`.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& dir, int outFd, int errFd,
            std::string& failure) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return pid;
    failure = "could not start " + args.front() + " in " + dir.string() + ": " + std::strerror(spawned) + "\n";
    return -1;
}

}  // namespace

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ReapWithin(pid_t pid, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || NowMs() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

// Starts the program on the pipes' write ends and reads both outputs to
// their end, for at most timeoutMs; a program still running then is killed.
ProgramRun RunOnPipes(const std::function<pid_t(int outFd, int errFd, std::string& failure)>& start, int timeoutMs) {
    ProgramRun run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    const pid_t pid = start(out[1], err[1], run.err);
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    const int64_t deadline = NowMs() + timeoutMs;
    int open = pid > 0 ? 2 : 0;
    while (open > 0) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || poll(fds, 2, static_cast<int>(left)) <= 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[k]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    if (pid <= 0) return run;
    run.status = ReapWithin(pid, static_cast<int>(std::max<int64_t>(deadline - NowMs(), 0)));
    if (run.status < 0) {
        kill(pid, SIGKILL);
        ReapWithin(pid, kKilledReapMs);
    }
    return run;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir, int timeoutMs) {
    return RunOnPipes([&](int outFd, int errFd,
                          std::string& failure) { return Spawn(argv, dir, outFd, errFd, failure); },
                      timeoutMs);
}

ProgramRun RunProgramAs(const RunIdentity& who, const std::vector<std::string>& argv, const std::filesystem::path& dir,
                        int timeoutMs) {
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    return RunOnPipes(
        [&](int outFd, int errFd, std::string&) {
            const pid_t pid = fork();
            if (pid != 0) return pid;
            // Only async-signal-safe calls from here to exec.
            const int null = open("/dev/null", O_RDONLY);
            if (null < 0 || dup2(null, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
                setgroups(who.groups.size(), who.groups.data()) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0 ||
                chdir(dir.c_str()) != 0) {
                _exit(127);
            }
            umask(who.umask);
            execve(args[0], args.data(), environ);
            _exit(127);
        },
        timeoutMs);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (NowMs() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace kestrel::testing
