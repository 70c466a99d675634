// SPDX-License-Identifier: GPL-2.0-or-later
// Hang-up and termination signals. The handlers only set a flag and wake the
// waiter; the main thread treats the flag as a lost carrier between steps.
#pragma once

namespace kestrel {

// Ignores SIGPIPE; SIGHUP and SIGTERM set the hang-up flag; the other
// signals whose default ends the process without a reason the door should
// obey (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
// SIGSTKFLT, SIGXFSZ and the real-time signals) are blocked. A child the
// door starts must unblock them (the shell does). The crash handlers
// (terminal_mode.h) take SIGINT, SIGQUIT and the crashes.
void InstallSignalHandlers();
bool HangupSignalled();
void ClearHangupSignal();
// Read end of a pipe that becomes readable when a hang-up signal arrives;
// -1 before InstallSignalHandlers.
int SignalWakeFd();

}  // namespace kestrel
