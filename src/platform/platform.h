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
#include "platform/shell/shell.h"
#include "platform/host/environment.h"
#include "platform/host/error_output.h"
#include "platform/host/system_log.h"
#include "platform/host/waiter.h"

namespace kestrel {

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
inline LocalConsole& Console() { return *CurrentPlatform().console; }
inline Keyboard& LocalKeyboard() { return *CurrentPlatform().keyboard; }
inline CallerLine& CurrentLine() { return *CurrentPlatform().line; }
// The installed random source, or the system's when none is installed.
RandomSource& TheRandomSource();

// Writes one entry to the system log (nothing when there is none).
void WriteSystemLog(std::string_view line);

// Hands the heap's free pages back to the system: what start-up used and let
// go need not stay in each node's private memory for the whole call.
void ReturnFreedMemory();

}  // namespace kestrel
