// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_state.h"

#include "door/comport.h"
#include "door/session_end.h"
#include "door/session_state.h"
#include "game/dice.h"
#include "game/game_state.h"
#include "game/leaderboard.h"
#include "platform/files.h"
#include "platform/run_lock.h"
#include "platform/signals.h"

namespace kestrel {

void ResetRunState(const Platform& services) {
    ResetSession();
    ResetGame();
    ResetCarrierLostEvent();
    ClearHangupSignal();
    LockWaitSettings() = LockWaiting{};
    SetFileNoticeHandler(nullptr);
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
