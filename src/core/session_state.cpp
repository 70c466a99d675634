// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/session_state.h"

#include <cstdio>

#include "core/comport.h"
#include "platform/platform.h"

namespace kestrel {

SessionState& Session() {
    static SessionState state;
    return state;
}

void ResetSession() { Session() = SessionState{}; }

namespace {
constexpr int64_t kMsPerDay = 86'400'000;

// The time of day a monotonic reading stands for, in milliseconds.
int64_t DayMs(int64_t monotonicMs) {
    const int64_t ms = (monotonicMs + Session().SteadyClockOffsetMs) % kMsPerDay;
    return ms < 0 ? ms + kMsPerDay : ms;
}
}  // namespace

void StartSteadyClock() {
    SessionState& s = Session();
    Clock& clock = TheClock();
    const LocalTime t = clock.Now();
    const int64_t wallMs = ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
    s.SteadyClockOffsetMs = wallMs - clock.MonotonicMs();
    s.SteadyClockStarted = true;
}

int64_t MillisecondsSinceMidnight() {
    if (!Session().SteadyClockStarted) StartSteadyClock();
    return DayMs(TheClock().MonotonicMs());
}

// Read from the precise monotonic clock, so that it never goes back: idle
// times and time limits count a second that went back as a whole day.
int32_t SecondsSinceMidnight() { return static_cast<int32_t>(MillisecondsSinceMidnight() / 1000); }

int16_t MinuteOfDay() { return static_cast<int16_t>(MillisecondsSinceMidnight() / 60'000); }

std::string TimeText() {
    const LocalTime t = TheClock().Now();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buffer;
}

std::string DateText() {
    const LocalTime t = TheClock().Now();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", t.month, t.day, t.year % 10000);
    return buffer;
}

void Pause(int Seconds) {
    if (Seconds <= 0) return;
    // Seconds x 18 ticks of the PC clock, which ticks 18.2 times a second.
    const int64_t waitMs = static_cast<int64_t>(Seconds) * 18 * 10000 / 182 * Session().PausePercent / 100;
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + waitMs;
    for (;;) {
        // A hang-up while pausing is noticed at once, not after the pause.
        if (CarrierLostEventOn() && Session().Caller.LocalMode == 0) ComCarrierLost();
        DeliverCarrierLostEvent();
        const int64_t now = clock.MonotonicMs();
        if (now >= deadline) break;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - now), false, false);
    }
    DeliverCarrierLostEvent();
}

}  // namespace kestrel
