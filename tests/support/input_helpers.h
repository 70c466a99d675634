// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for tests that wait for keys: a session with time to spare (so the
// time checks of the input loop never end it), and the caller's terminal
// rebuilt from the bytes the door sent.
#pragma once

#include <string>

#include "core/session_state.h"
#include "platform/screen/ansi_interpreter.h"
#include "platform/screen/screen_model.h"
#include "support/fake_platform.h"
#include "support/text_search.h"

namespace kestrel::testing {

class WaitingDoorTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        Session().Caller.ConnectBaud = "LOCAL";
        GiveTimeToSpare();
    }

    // Call again after moving the clock.
    void GiveTimeToSpare() {
        SessionState& s = Session();
        s.Caller.MinutesLeft = 600;
        s.Caller.MinutesRemaining = 600;
        s.ProgramStartMinute = MinuteOfDay();
        s.Caller.CallStartMinute = s.ProgramStartMinute;
        s.InactivityTimeoutSecs = 3600;
    }

    // What an ANSI caller sees: every byte the door sent, interpreted.
    std::string CallerRow(int row, int from = 1, int to = 80) {
        ScreenModel screen;
        AnsiInterpreter ansi(screen);
        ansi.Feed(fake.line.output);
        std::string text;
        for (int c = from; c <= to; ++c) text += static_cast<char>(screen.At(row, c).ch);
        return text;
    }
};

}  // namespace kestrel::testing
