// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_state.h"

#include "core/comport.h"
#include "core/fault_notes.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "game/play/dice.h"
#include "game/state/game_state.h"
#include "game/play/leader_board_screen.h"
#include "platform/files/file_locks.h"
#include "platform/files/file_notices.h"
#include "platform/files/paths.h"
#include "platform/files/replacements.h"
#include "platform/files/run_lock.h"
#include "platform/host/signals.h"

namespace kestrel {

void ResetRunState(const Platform& services) {
    ResetSession();
    ResetGame();
    ResetCarrierLostEvent();
    ClearHangupSignal();
    LockWaitSettings() = LockWaiting{};
    SetFileNoticeHandler(nullptr);
    ForgetToldLogFailure();
    SetSessionEndHandler(nullptr);
    ForgetPinnedSpellings();
    ForgetSweptDirectories();
    ReleaseRunLocks();
    SetRollSourceForTesting({});
    ResetDice();
    SetBoardAsideSource(nullptr);
    InstallPlatform(services);
}

}  // namespace kestrel
