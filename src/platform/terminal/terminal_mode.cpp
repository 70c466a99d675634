// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_mode.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace kestrel {

namespace {

// Settings to put back, readable from a signal handler: no allocation, no
// locks; a slot is filled before it is marked in use.
struct SavedTerminal {
    volatile std::sig_atomic_t inUse = 0;
    int fd = -1;
    bool resetScreen = false;
    termios normal{};
};

constexpr int kSlots = 4;
SavedTerminal gSaved[kSlots];

struct SavedFlags {
    volatile std::sig_atomic_t inUse = 0;
    int fd = -1;
    int flags = 0;
};

SavedFlags gSavedFlags[kSlots];

// The first slot not in use, or -1.
template <class Saved>
int FreeSlot(const Saved (&slots)[kSlots]) {
    for (int i = 0; i < kSlots; ++i) {
        if (!slots[i].inUse) return i;
    }
    return -1;
}

// Colours off, whole-screen scroll region, cursor shown, on a fresh line.
constexpr char kScreenReset[] = "\x1b[0m\x1b[r\x1b[?25h\r\n";

void RestoreAllTerminals() {
    for (SavedTerminal& saved : gSaved) {
        if (!saved.inUse) continue;
        tcsetattr(saved.fd, TCSANOW, &saved.normal);
        if (saved.resetScreen) {
            [[maybe_unused]] auto n = write(saved.fd, kScreenReset, sizeof kScreenReset - 1);
        }
        saved.inUse = 0;
    }
    // Newest first, so that two slots for one shared descriptor end with the
    // oldest flags.
    for (int i = kSlots - 1; i >= 0; --i) {
        SavedFlags& saved = gSavedFlags[i];
        if (!saved.inUse) continue;
        fcntl(saved.fd, F_SETFL, saved.flags);
        saved.inUse = 0;
    }
}

void OnCrash(int signal) {
    RestoreAllTerminals();
    // The handler was installed with SA_RESETHAND: the default action runs.
    raise(signal);
}

void OnExit() { RestoreAllTerminals(); }

}  // namespace

termios MakeRawSettings(const termios& normal) {
    termios raw = normal;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | IMAXBEL);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8 | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

RawTerminal::RawTerminal(int fd, bool resetScreenOnCrash) : fd_(fd), resetScreen_(resetScreenOnCrash) {}

RawTerminal::~RawTerminal() { Restore(); }

bool RawTerminal::Enter() {
    if (slot_ >= 0) return true;
    termios normal{};
    if (fd_ < 0 || tcgetattr(fd_, &normal) != 0) return false;
    const int slot = FreeSlot(gSaved);
    if (slot >= 0) {
        gSaved[slot].fd = fd_;
        gSaved[slot].resetScreen = resetScreen_;
        gSaved[slot].normal = normal;
        gSaved[slot].inUse = 1;
    }
    const termios raw = MakeRawSettings(normal);
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
        if (slot >= 0) gSaved[slot].inUse = 0;
        return false;
    }
    // Without a free slot the mode is still restored by Restore, only not
    // after a crash.
    slot_ = slot >= 0 ? slot : kSlots;
    if (slot < 0) savedOutsideSlots_ = normal;
    return true;
}

void RawTerminal::Restore() {
    if (slot_ < 0) return;
    if (slot_ < kSlots) {
        tcsetattr(fd_, TCSANOW, &gSaved[slot_].normal);
        gSaved[slot_].inUse = 0;
    } else {
        tcsetattr(fd_, TCSANOW, &savedOutsideSlots_);
    }
    slot_ = -1;
}

NonBlockingMode::NonBlockingMode(int fd) : fd_(fd) {}

NonBlockingMode::~NonBlockingMode() { Restore(); }

bool NonBlockingMode::Enter() {
    if (entered_) return true;
    saved_ = fd_ < 0 ? -1 : fcntl(fd_, F_GETFL);
    if (saved_ < 0) return false;
    slot_ = FreeSlot(gSavedFlags);
    if (slot_ >= 0) {
        gSavedFlags[slot_].fd = fd_;
        gSavedFlags[slot_].flags = saved_;
        gSavedFlags[slot_].inUse = 1;
    }
    entered_ = fcntl(fd_, F_SETFL, saved_ | O_NONBLOCK) == 0;
    if (!entered_) Release();
    return entered_;
}

void NonBlockingMode::Restore() {
    if (!entered_) return;
    fcntl(fd_, F_SETFL, saved_);
    entered_ = false;
    Release();
}

void NonBlockingMode::Release() {
    if (slot_ >= 0) gSavedFlags[slot_].inUse = 0;
    slot_ = -1;
}

void InstallCrashHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction crash {};
    crash.sa_handler = OnCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    // The crashes, and the signals whose default action ends the process
    // without asking the door (SIGINT and SIGQUIT sent with kill: the raw
    // terminal has no keys for them).
    // SIGXFSZ is not among them: past a file size limit a write fails with
    // EFBIG, which the door handles as a full disk (signals.cpp).
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGINT, SIGQUIT})
        sigaction(signal, &crash, nullptr);
    std::atexit(OnExit);
}

}  // namespace kestrel
