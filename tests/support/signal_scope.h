// SPDX-License-Identifier: GPL-2.0-or-later
// The door's signal handlers for the length of one test.
#pragma once

#include <csignal>

#include "platform/host/signals.h"

namespace kestrel::testing {

// Installs the door's signal handlers for one test and puts the old ones
// (and the blocked signals) back.
class SignalScope {
public:
    SignalScope() {
        sigaction(SIGHUP, nullptr, &oldHup_);
        sigaction(SIGTERM, nullptr, &oldTerm_);
        sigaction(SIGPIPE, nullptr, &oldPipe_);
        sigprocmask(SIG_BLOCK, nullptr, &oldMask_);
        InstallSignalHandlers();
    }
    ~SignalScope() {
        sigaction(SIGHUP, &oldHup_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
        sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
        ClearHangupSignal();
    }

private:
    struct sigaction oldHup_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldPipe_ {};
    sigset_t oldMask_{};
};

}  // namespace kestrel::testing
