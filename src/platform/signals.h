// Hang-up and termination signals. The handlers only set a flag and wake the
// waiter; the main thread treats the flag as a lost carrier between steps.
#pragma once

namespace kestrel {

// Ignores SIGPIPE; SIGHUP and SIGTERM set the hang-up flag.
void InstallSignalHandlers();
bool HangupSignalled();
void ClearHangupSignal();
// Read end of a pipe that becomes readable when a hang-up signal arrives;
// -1 before InstallSignalHandlers.
int SignalWakeFd();

}  // namespace kestrel
