#include "platform/linux_shell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

[[noreturn]] void RunShellChild(int fd, bool controlling, const char* program) {
    if (!controlling) {
        // Leave the caller's session: the shell must not be reachable from
        // the line, nor be hung up with it.
        setsid();
        ioctl(fd, TIOCSCTTY, 0);
    }
    for (int target = 0; target <= 2; ++target) {
        if (fd != target) dup2(fd, target);
    }
    if (fd > 2) close(fd);
    // Ignored signals stay ignored across exec: give the shell the defaults.
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM})
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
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
    struct sigaction oldInt {}, oldQuit {}, oldTstp {};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigaction(SIGTSTP, &ignore, &oldTstp);

    const char* program = ShellProgram();
    const pid_t child = fork();
    if (child == 0) RunShellChild(fd_, controlling_, program);
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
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
