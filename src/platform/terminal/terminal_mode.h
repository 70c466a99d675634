// SPDX-License-Identifier: GPL-2.0-or-later
// Raw mode for a terminal the door reads key by key (the sysop's terminal,
// the caller's terminal on standard I/O), put back on every way out: Restore,
// the destructor, exit(), and the crash signals, whose handler restores the
// saved settings with async-signal-safe calls before the signal is raised
// again.
//
// ISIG stays off in raw mode: Ctrl-C and Ctrl-Z are ordinary keys, as on
// the PC keyboard, so the sysop cannot stop the door by accident with a
// caller on the line (F8 and SIGTERM end it in order).
#pragma once

#include <termios.h>

namespace kestrel {

class RawTerminal {
public:
    // resetScreenOnCrash: the terminal shows the door's screen, so a crash
    // also resets colours and the scroll region and shows the cursor. It is
    // never set for the caller's line.
    RawTerminal(int fd, bool resetScreenOnCrash);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // Saves the settings and switches to raw mode; false when fd is not a
    // terminal.
    bool Enter();
    // Back to the settings saved by Enter (no effect when not raw).
    void Restore();
    // The normal mode for a while (a shell), then raw again.
    void Suspend() { Restore(); }
    void Resume() { Enter(); }
    bool IsRaw() const { return slot_ >= 0; }
    int Fd() const { return fd_; }

private:
    int fd_;
    bool resetScreen_;
    int slot_ = -1;
    termios savedOutsideSlots_{};
};

// Non-blocking writes on a descriptor the door shares with the program that
// started it (standard output when the caller is on standard I/O), so that a caller who stops
// reading cannot hold a write for good. The file status flags are put back
// on the same ways out as a raw terminal's settings.
class NonBlockingMode {
public:
    explicit NonBlockingMode(int fd);
    ~NonBlockingMode();
    NonBlockingMode(const NonBlockingMode&) = delete;
    NonBlockingMode& operator=(const NonBlockingMode&) = delete;

    // Saves the flags and adds O_NONBLOCK; false when fd is not open.
    bool Enter();
    // Back to the saved flags (no effect when not entered).
    void Restore();

private:
    void Release();  // gives the crash handlers' slot back

    int fd_;
    bool entered_ = false;
    int saved_ = 0;
    int slot_ = -1;  // -1: no free slot, so only Restore puts the flags back
};

// The raw settings derived from a terminal's normal ones: no echo, no line
// editing, no signals, no input or output translation, 8 bits, reads return
// as soon as one byte is there. Speed and modem-control flags are kept.
termios MakeRawSettings(const termios& normal);

// Installs the crash handlers (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGXCPU, and SIGINT and SIGQUIT, which end the
// process the same way) and an exit hook that put every raw terminal back;
// the signal then takes its default action. Safe to call more than once.
void InstallCrashHandlers();

}  // namespace kestrel
