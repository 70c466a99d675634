// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/platform.h"

#include <malloc.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel {

namespace {
Platform& Installed() {
    static Platform platform;
    return platform;
}

// Only there to interrupt the lock wait.
void OnLockTimer(int) {}

}  // namespace

int BlockOnLock(int fd, int operation, int timeoutMs) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK || timeoutMs <= 0) return errno;
    struct sigaction tick {};
    struct sigaction before {};
    tick.sa_handler = OnLockTimer;
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = 0;  // no SA_RESTART: the tick ends the wait
    ::sigaction(SIGALRM, &tick, &before);
    // The timer repeats: a tick that came before the wait began ends it
    // one tick later.
    itimerval timer{};
    timer.it_value.tv_sec = timeoutMs / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    timer.it_interval = timer.it_value;
    itimerval earlier{};
    ::setitimer(ITIMER_REAL, &timer, &earlier);
    const int result = ::flock(fd, operation) == 0 ? 0 : errno;
    // Stopped before the handler goes back, so that no late tick meets it.
    ::setitimer(ITIMER_REAL, &earlier, nullptr);
    ::sigaction(SIGALRM, &before, nullptr);
    return result;
}

Platform& CurrentPlatform() { return Installed(); }

Clock& TheClock() { return *Installed().clock; }

Waiter* InstalledWaiter() { return Installed().waiter; }

void InstallPlatform(const Platform& platform) { Installed() = platform; }

RandomSource& TheRandomSource() {
    static SystemRandomSource system;
    return Installed().random ? *Installed().random : system;
}

void WriteStandardError(std::string_view text) {
    if (Installed().errors) Installed().errors->Write(text);
}

void WriteSystemLog(std::string_view line) {
    if (Installed().systemLog) Installed().systemLog->Write(line);
}

namespace {

// The lowest address of the main thread's stack mapping, 0 when unknown.
uintptr_t StackMappingStart() {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return 0;
    char line[512];
    uintptr_t start = 0;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        uintmax_t low = 0;
        uintmax_t high = 0;
        if (std::strstr(line, "[stack]") != nullptr && std::sscanf(line, "%jx-%jx", &low, &high) == 2) {
            start = static_cast<uintptr_t>(low);
            break;
        }
    }
    std::fclose(maps);
    return start;
}

// Start-up went deep (the terminfo reader alone keeps a 32 KiB buffer on the
// stack); the pages below the caller's frame are zeroed again when the stack
// next grows into them. A margin stays for this function and signal handlers.
void ReleaseStackBelowHere() {
    constexpr uintptr_t kMarginBytes = 16384;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = StackMappingStart();
    char here = 0;
    const uintptr_t below = (reinterpret_cast<uintptr_t>(&here) - kMarginBytes) & ~(page - 1);
    if (start == 0 || below <= start) return;
    madvise(reinterpret_cast<void*>(start), below - start, MADV_DONTNEED);
}

}  // namespace

void ReturnFreedMemory() {
    ReleaseStackBelowHere();
    malloc_trim(0);
}

}  // namespace kestrel
