// SPDX-License-Identifier: GPL-2.0-or-later
// The real Linux services: the sysop's terminal (screen and keyboard), the
// caller's line (UART tty or the connection on standard input/output), the
// poll()-based waiter and the shell.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace kestrel {

class LinuxPlatform {
public:
    virtual ~LinuxPlatform() = default;
    // Builds the services for a run with this command line. Whether the
    // caller is on standard I/O ("FD") decides where the sysop's console is.
    static std::unique_ptr<LinuxPlatform> Create(const CommandLine& commandLine);
    virtual Platform& Services() = 0;
    // Shows the final screen and gives the terminal back as it was.
    virtual void Restore() = 0;
};

}  // namespace kestrel
