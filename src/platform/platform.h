// SPDX-License-Identifier: GPL-2.0-or-later
// The services the door reaches the host through. The entry point installs
// the real Linux set; tests install fakes.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/clock.h"
#include "platform/host/command_line.h"
#include "platform/screen/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/host/random_source.h"
#include "platform/line/caller_line.h"
#include "platform/host/shell.h"

namespace kestrel {

// The lock waited for in the kernel, so that it is had the moment its
// holder lets go; a timer ends the wait after timeoutMs.
int BlockOnLock(int fd, int operation, int timeoutMs);

class Waiter {
public:
    virtual ~Waiter() = default;
    // Presents the console, then blocks until the keyboard has a byte, the
    // line has data (when wantLineData) or hangs up, a hang-up signal
    // arrives, or timeoutMs passes (negative: no limit).
    virtual void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) = 0;
    // Blocks until flock(fd, operation) is granted (0), a signal arrives or
    // timeoutMs passes (EINTR), or the lock fails (its errno).
    virtual int WaitForLock(int fd, int operation, int timeoutMs) { return BlockOnLock(fd, operation, timeoutMs); }
};

// A wait that returns at once.
class NoWait final : public Waiter {
public:
    void Wait(int, bool, bool) override {}
};

// The door's standard error: where a failure is told to whoever started the
// door (the BBS's log, a sysop's shell).
class ErrorOutput {
public:
    virtual ~ErrorOutput() = default;
    virtual void Write(std::string_view text) = 0;
};

// The system log (syslog, the journal): where a Linux sysop looks when the
// BBS in front records no more than the door's exit status.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One entry, an error of the door's.
    virtual void Write(std::string_view line) = 0;
};

class CallerLineStack;

struct Platform {
    Clock* clock = nullptr;
    LocalConsole* console = nullptr;
    Keyboard* keyboard = nullptr;
    CallerLine* line = nullptr;
    // The layers of the caller's line (line points at it), or null where the
    // line is a plain one (fuzz targets, benchmarks).
    CallerLineStack* lineStack = nullptr;
    ShellRunner* shell = nullptr;
    Waiter* waiter = nullptr;
    ErrorOutput* errors = nullptr;
    SystemLog* systemLog = nullptr;
    // Where the dice get their seed; null means the system's source.
    RandomSource* random = nullptr;
    // What the command line says, read once at the entry point.
    CommandLine commandLine;
    // A sysop's console named by KESTREL_CONSOLE that is not used, and why
    // (both empty when none was refused), for start-up to tell the sysop.
    std::string refusedConsole;
    std::string consoleRefusal;
};

Platform& CurrentPlatform();
void InstallPlatform(const Platform& platform);

// Shorthands for the parts above the platform layer.
inline Clock& TheClock() { return *CurrentPlatform().clock; }
inline LocalConsole& Console() { return *CurrentPlatform().console; }
inline Keyboard& LocalKeyboard() { return *CurrentPlatform().keyboard; }
inline CallerLine& CurrentLine() { return *CurrentPlatform().line; }
// The installed random source, or the system's when none is installed.
RandomSource& TheRandomSource();

// Writes to the door's standard error (nothing when there is none).
void WriteStandardError(std::string_view text);

// Writes one entry to the system log (nothing when there is none).
void WriteSystemLog(std::string_view line);

// An environment variable, or "" when it is not set.
std::string GetEnvironment(const std::string& name);

// Hands the heap's free pages back to the system: what start-up used and let
// go need not stay in each node's private memory for the whole call.
void ReturnFreedMemory();

}  // namespace kestrel
