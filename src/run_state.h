// SPDX-License-Identifier: GPL-2.0-or-later
// Everything that lives as long as the program, in one list, and the one
// reset that puts it back as at program start (tests, fuzz targets and
// benchmarks call it before each run).
//
//   what                     where                            reached through
//   the host's services      platform/platform.h              CurrentPlatform(), InstallPlatform()
//   the hang-up flag         platform/host/signals.h          HangupSignalled(), ClearHangupSignal()
//   the lock waiting rules   platform/files/file_locks.h      LockWaitSettings()
//   the file notice handler  platform/files/file_notices.h    FileNotice(), SetFileNoticeHandler()
//   the pinned file names    platform/files/paths.h           PinSpelling(), ForgetPinnedSpellings()
//   the swept directories    platform/files/replacements.h    ForgetSweptDirectories()
//   the node's lock          platform/files/run_lock.h         HoldRunLock(), ReleaseRunLocks()
//   the carrier-lost event   core/comport.h              ArmCarrierLostEvent(), ResetCarrierLostEvent()
//   the told log failure     core/fault_notes.h          LogNotice(), ForgetToldLogFailure()
//   the system log's notices core/fault_notes.h          TellSystemLogOnce(), ForgetToldLogFailure()
//   the session-end handler  session/ending/session_end.h       SetSessionEndHandler()
//   the session record       core/session_state.h        Session(), ResetSession()
//   the game record          game/state/game_state.h                Game(), ResetGame()
//   the dice and their key   game/play/dice.h                 DrawRoll(), SetRollSourceForTesting(), ResetDice()
//   the leader board's aside game/play/leader_board_screen.h  SetBoardAsideSource()
//
// Not reset, because they belong to the process and not to a run: the
// signal handlers and their wake-up pipe (platform/host/signals.cpp) and the
// saved terminal settings that are put back at exit (platform/terminal/terminal_mode.cpp).
#pragma once

#include "platform/platform.h"

namespace kestrel {

// Clears every item of the list above and installs the given services.
void ResetRunState(const Platform& services);

}  // namespace kestrel
