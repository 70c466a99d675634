// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/shell/linux_shell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/shell/process_tree.h"
#include "platform/host/signals.h"

namespace kestrel {

namespace {

constexpr char kFreshScreen[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
// The door draws on the whole terminal: a scroll region that a program in
// the shell left behind goes. (Colours and the cursor are set again by the
// next full redraw.)
constexpr char kWholeScreenScrolls[] = "\x1b[r";

void WriteText(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) {
            text += n;
            length -= static_cast<size_t>(n);
        }
    }
}

// Defaults for the shell: ignored signals stay ignored across exec, and the
// door's blocked ones stay blocked.
void GiveDefaultSignals() {
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGCHLD})
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void ExecShell(const char* program) {
    GiveDefaultSignals();
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

// The child's own session with the terminal as its controlling terminal,
// so that the shell has job control and Ctrl-C goes to its foreground job.
// When the terminal already belongs to another session (a tmux pane whose
// program holds it), it cannot be taken: the child tells the parent through
// refused (one byte) and ends.
[[noreturn]] void RunShellChild(int fd, bool controlling, const char* program, int refused) {
    if (!controlling) {
        // Leave the caller's session: the shell must not be reachable from
        // the line, nor be hung up with it.
        setsid();
        if (ioctl(fd, TIOCSCTTY, 0) != 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = write(refused, &byte, 1);
            _exit(126);
        }
    }
    for (int target = 0; target <= 2; ++target) {
        if (fd != target) dup2(fd, target);
    }
    if (fd > 2) close(fd);
    ExecShell(program);
}

void WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// What ends the door's wait for the shell besides the shell's own end: a
// hang-up signal (SIGHUP, SIGTERM) and the caller's hang-up. The door
// sleeps in poll() on the shell's end, the signal wake-up pipe and the
// caller's line; it wakes once a second besides, for a modem line's carrier.
class ShellWatch {
public:
    static constexpr nfds_t kMost = 3;

    ShellWatch(pid_t shell, CallerLine* line)
        : shell_(shell), shellFd_(static_cast<int>(syscall(SYS_pidfd_open, shell, 0))), line_(line) {}
    ~ShellWatch() {
        if (shellFd_ >= 0) close(shellFd_);
    }
    ShellWatch(const ShellWatch&) = delete;
    ShellWatch& operator=(const ShellWatch&) = delete;

    // Adds what is watched to fds from count on; the new count.
    nfds_t Add(pollfd* fds, nfds_t count) {
        lineIndex_ = -1;
        if (shellFd_ >= 0) fds[count++] = {shellFd_, POLLIN, 0};
        if (SignalWakeFd() >= 0) fds[count++] = {SignalWakeFd(), POLLIN, 0};
        if (line_ && line_->Fd() >= 0) {
            lineIndex_ = static_cast<int>(count);
            fds[count++] = {line_->Fd(), POLLRDHUP, 0};  // what the caller types stays for later
        }
        return count;
    }
    // Without the shell's own descriptor (an old kernel), its end is looked
    // for more often.
    int TimeoutMs() const { return shellFd_ >= 0 ? 1000 : 100; }
    // Whether the shell has ended; it is reaped then.
    bool ShellEnded() {
        int status = 0;
        return waitpid(shell_, &status, WNOHANG) == shell_;
    }
    // After a poll of the descriptors Add gave.
    bool CallerGone(const pollfd* fds) {
        if (lineIndex_ >= 0) line_->NotePolled(fds[lineIndex_].revents, false);
        return HangupSignalled() || (line_ && line_->Fd() >= 0 && line_->ComCarrierLost());
    }

private:
    pid_t shell_;
    int shellFd_;
    CallerLine* line_;
    int lineIndex_ = -1;
};

// Waits until the shell ends (true) or the caller is gone (false).
bool WaitForShell(pid_t shell, CallerLine* line) {
    ShellWatch watch(shell, line);
    for (;;) {
        if (watch.ShellEnded()) return true;
        pollfd fds[ShellWatch::kMost];
        const nfds_t count = watch.Add(fds, 0);
        if (poll(fds, count, watch.TimeoutMs()) < 0 && errno != EINTR) return true;
        if (watch.CallerGone(fds)) return false;
    }
}

// Writes everything, waiting while a non-blocking descriptor is full.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        return false;
    }
    return true;
}

// Copies what is there; false at the end of the source.
bool CopyAvailable(int from, int to) {
    char buffer[4096];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n > 0) return WriteAll(to, buffer, static_cast<size_t>(n));
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// The shell on a pseudo-terminal of its own, in its own session, for a
// console terminal that another session holds: the door passes the bytes
// both ways, the console raw meanwhile so that its own line discipline
// sends no signal to the program that holds it. The shell's terminal gets
// the console's normal settings and its size.
void RelayShell(int console, const char* program, CallerLine* line) {
    termios normal{};
    const bool hasModes = tcgetattr(console, &normal) == 0;
    winsize size{};
    const bool hasSize = ioctl(console, TIOCGWINSZ, &size) == 0;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, hasModes ? &normal : nullptr, hasSize ? &size : nullptr);
    if (child == 0) ExecShell(program);
    if (child < 0) return;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (hasModes) {
        termios raw = normal;
        cfmakeraw(&raw);
        tcsetattr(console, TCSANOW, &raw);
    }
    ShellWatch watch(child, line);
    bool callerGone = false;
    for (;;) {
        if (watch.ShellEnded()) break;
        pollfd fds[2 + ShellWatch::kMost] = {{console, POLLIN, 0}, {master, POLLIN, 0}};
        const nfds_t count = watch.Add(fds, 2);
        // The time-out brings a changed window size across.
        if (poll(fds, count, 250) < 0 && errno != EINTR) break;
        if (watch.CallerGone(fds)) {
            callerGone = true;
            break;
        }
        winsize now{};
        if (hasSize && ioctl(console, TIOCGWINSZ, &now) == 0 &&
            (now.ws_row != size.ws_row || now.ws_col != size.ws_col)) {
            size = now;
            ioctl(master, TIOCSWINSZ, &size);
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) && !CopyAvailable(master, console)) {
            WaitFor(child);  // every program on the shell's terminal is gone
            break;
        }
        if ((fds[0].revents & POLLIN) && !CopyAvailable(console, master)) break;
    }
    // The shell's last words (unless the caller is gone and the shell with
    // him); then its terminal goes, which hangs up what still runs on it.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    while (!callerGone && CopyAvailable(master, console)) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    }
    close(master);
    if (hasModes) tcsetattr(console, TCSANOW, &normal);
}

}  // namespace

const char* ShellProgram() {
    const char* shell = std::getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

void LinuxShell::Run() {
    if (fd_ < 0) return;
    if (console_) console_->Present();
    if (keyboard_) keyboard_->Suspend();
    WriteText(fd_, kFreshScreen, sizeof kFreshScreen - 1);

    // Like system(): keyboard signals meant for the shell must not end the
    // door.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {
    }, oldQuit{}, oldTstp{};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigaction(SIGTSTP, &ignore, &oldTstp);

    const char* program = ShellProgram();
    // Whatever the shell starts stays the door's to end, also a job that
    // leaves the shell's session or loses its parent.
    const OrphansKept orphansKept;
    // The child says through this pipe when it could not take the terminal;
    // the pipe closes unread when the shell starts.
    int refused[2] = {-1, -1};
    const bool piped = pipe2(refused, O_CLOEXEC) == 0;
    const pid_t child = fork();
    if (child == 0) RunShellChild(fd_, controlling_, program, refused[1]);
    if (piped) close(refused[1]);
    if (child > 0) {
        char byte = 0;
        ssize_t n = 0;
        while (piped && (n = read(refused[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        if (n == 1) {
            WaitFor(child);
            RelayShell(fd_, program, line_);
        } else {
            (void)WaitForShell(child, line_);
        }
    }
    if (piped) close(refused[0]);
    // The sysop has left the shell, or the caller is gone: nothing of the
    // shell outlives it, neither the shell itself nor a job left running.
    EndDescendants();
    if (controlling_) {
        // An interactive shell made itself the foreground job; take the
        // terminal back without being stopped for it.
        struct sigaction oldTtou {};
        sigaction(SIGTTOU, &ignore, &oldTtou);
        tcsetpgrp(fd_, getpgrp());
        sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTSTP, &oldTstp, nullptr);

    WriteText(fd_, kWholeScreenScrolls, sizeof kWholeScreenScrolls - 1);
    if (keyboard_) keyboard_->Resume();
    if (console_) console_->Invalidate();
}

}  // namespace kestrel
