// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/signals.h"

#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

namespace {
volatile std::sig_atomic_t gHangup = 0;
int gWakePipe[2] = {-1, -1};

void OnHangup(int) {
    gHangup = 1;
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto n = write(gWakePipe[1], &byte, 1);
    }
}

// Blocked, and so never delivered: nobody sends these to end a door, so a
// stray one must not cost the caller the session (their default would end
// the process with both terminals raw and the drop file not written back).
// One call blocks them all, where a handler takes a call for each of some
// forty signals. A blocked signal, unlike an ignored one, keeps its default:
// the sysop's shell starts with nothing blocked and has it again.
void DropStraySignals() {
    sigset_t stray;
    sigemptyset(&stray);
    // SIGXFSZ too: past a file size limit (a BBS may set one for its doors)
    // the write then fails with EFBIG, and the door treats it as a full disk.
    for (int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXFSZ})
        sigaddset(&stray, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&stray, signal);
    sigprocmask(SIG_BLOCK, &stray, nullptr);
}
}  // namespace

void InstallSignalHandlers() {
    if (gWakePipe[0] < 0 && pipe(gWakePipe) == 0) {
        for (int fd : gWakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction hangup {};
    hangup.sa_handler = OnHangup;
    sigemptyset(&hangup.sa_mask);
    sigaction(SIGHUP, &hangup, nullptr);
    sigaction(SIGTERM, &hangup, nullptr);
    DropStraySignals();
}

bool HangupSignalled() { return gHangup != 0; }

void ClearHangupSignal() { gHangup = 0; }

int SignalWakeFd() { return gWakePipe[0]; }

}  // namespace kestrel
