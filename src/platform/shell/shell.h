// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the sysop's interactive shell on the local terminal.
#pragma once

namespace kestrel {

class ShellRunner {
public:
    virtual ~ShellRunner() = default;
    // Runs $SHELL (else /bin/sh) until the sysop leaves it.
    virtual void Run() = 0;
};

// A shell the sysop leaves at once.
class NoShell final : public ShellRunner {
public:
    void Run() override {}
};

}  // namespace kestrel
