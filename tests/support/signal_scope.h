// SPDX-License-Identifier: GPL-2.0-or-later
// The door's signal handlers for the length of one test.
#pragma once

#include <csignal>

#include "platform/host/signals.h"

namespace kestrel::testing {

// Installs the door's signal handlers for one test and puts the old ones back.
class SignalScope {
public:
    SignalScope() {
        sigaction(SIGHUP, nullptr, &oldHup_);
        sigaction(SIGTERM, nullptr, &oldTerm_);
        sigaction(SIGPIPE, nullptr, &oldPipe_);
        InstallSignalHandlers();
    }
    ~SignalScope() {
        sigaction(SIGHUP, &oldHup_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
        ClearHangupSignal();
    }

private:
    struct sigaction oldHup_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldPipe_ {};
};

}  // namespace kestrel::testing
