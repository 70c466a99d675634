// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the caller's line for the cursor-position answer.
#include "session/startup/cursor_answer_wait.h"

#include "core/comport.h"
#include "platform/host/signals.h"
#include "platform/platform.h"

namespace kestrel {

namespace {
// A caller who floods the line while the door waits for the cursor answer
// (a fast LAN caller pasting) must not hold the door in the wait: the line
// is read this many bytes at a time between the clock and signal checks,
// and past the total the flood is taken for no answer. A real answer with
// the keys typed ahead of it is a few dozen bytes.
constexpr int kCursorAnswerBytesPerPass = 256;
constexpr int kCursorAnswerMostBytes = 4096;
}  // namespace

CursorAnswer AwaitCursorAnswer(int64_t waitMs) {
    CursorAnswer answer;
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + waitMs;
    int taken = 0;
    for (;;) {
        for (int n = 0; n < kCursorAnswerBytesPerPass && ComCharReady(); ++n) {
            if (answer.Take(static_cast<char>(ComReadChar()))) return answer;
            if (++taken >= kCursorAnswerMostBytes) return answer;
        }
        DeliverCarrierLostEvent();
        if (HangupSignalled()) return answer;
        const int64_t now = clock.MonotonicMs();
        if (now >= deadline) return answer;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - now), false, true);
    }
}

}  // namespace kestrel
