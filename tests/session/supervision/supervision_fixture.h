// SPDX-License-Identifier: GPL-2.0-or-later
// Test support for the sysop's supervision of a session: the fixture of a
// remote ANSI caller, the sysop's keys by name, a sample screen to save and
// put back.
#pragma once

#include "session/supervision/sysop_keys.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "core/comport.h"
#include "screen/output/display.h"
#include "session/input/input.h"
#include "core/session_state.h"
#include "session/startup/line_opening.h"
#include "screen/output/status_line.h"
#include "session/ending/carrier_loss.h"
#include "session/limits/line_reopen.h"
#include "session/supervision/screen_restore.h"
#include "session/limits/time_limits.h"
#include "screen/draw/boxes_lines.h"
#include "screen/draw/line_clear.h"
#include "platform/screen/ansi_interpreter.h"
#include "platform/line/serial_kit.h"
#include "platform/host/signals.h"
#include "platform/terminal/pc_keys.h"
#include "support/case_names.h"
#include "support/fake_platform.h"
#include "support/signal_scope.h"
#include "support/text_search.h"

namespace kestrel::testing {

inline constexpr int32_t kUp = ExtendedKeyCode(scan::kUp);
inline constexpr int32_t kDown = ExtendedKeyCode(scan::kDown);
inline constexpr int32_t kRight = ExtendedKeyCode(scan::kRight);
inline constexpr int32_t kLeft = ExtendedKeyCode(scan::kLeft);
inline constexpr int32_t kHome = ExtendedKeyCode(scan::kHome);
inline constexpr int32_t kF3 = ExtendedKeyCode(scan::kF3);
inline constexpr int32_t kF4 = ExtendedKeyCode(scan::kF4);
inline constexpr int32_t kF5 = ExtendedKeyCode(scan::kF5);
inline constexpr int32_t kF7 = ExtendedKeyCode(scan::kF7);
inline constexpr int32_t kF8 = ExtendedKeyCode(scan::kF8);
inline constexpr int32_t kF9 = ExtendedKeyCode(scan::kF9);
inline constexpr int32_t kF10 = ExtendedKeyCode(scan::kF10);
inline constexpr int32_t kAltX = ExtendedKeyCode(AltScanCode('X'));
inline constexpr int32_t kAltN = ExtendedKeyCode(AltScanCode('N'));

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A remote ANSI caller an hour into the door's allowance, with DOOR.SYS to
// write back.
class SupervisionTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        UseRemoteAnsiCaller();
        SessionState& s = Session();
        s.ProgramName = "Kestrel Golf";
        s.ProgramVersion = " v1.0";
        s.BbsName = "Eagle's Nest";
        s.Caller.UserName = "JOHN SMITH";
        s.Caller.NodeNumber = 2;
        s.DropFileKind = 3;
        s.Caller.DropFilePath = (dir / "DOOR.SYS").string();
        s.InactivityTimeoutSecs = 180;
        s.Caller.MinutesLeft = 60;
        s.ProgramStartMinute = MinuteOfDay();
        s.Caller.CallStartMinute = MinuteOfDay();
        s.Caller.TimeOfCall = TimeText().substr(0, 5);
        s.LastKeyTime = SecondsSinceMidnight();
        s.CursorRow = 5;
        s.CursorColumn = 1;
        ShowStatusLine();
        ArmCarrierLostEvent(HandleCarrierLoss);
    }

    bool DropFileWritten() const { return std::filesystem::exists(dir / "DOOR.SYS"); }

    int Check() {
        return RunUntilEnd([] { CheckTimeLimits(Session().LastKeyTime); });
    }

    void Idle(int seconds) { Session().LastKeyTime = SecondsSinceMidnight() - seconds; }
};

// Paints a screen in several colours, with the bottom-right cell of row 23
// and blinking text included.
inline void PaintSampleScreen() {
    DisplayText("Hole  1   Par 4   385 yards", {.Foreground = 14, .Background = 1, .Row = 1, .Column = 1});
    DisplayText("ROLL", {.Foreground = 12, .Background = 0, .Blink = 1, .Row = 1, .Column = 40});
    DisplayText("blinking grey", {.Foreground = 7, .Background = 4, .Blink = 1, .Row = 2, .Column = 60});
    for (int row = 5; row <= 20; row += 3)
        DisplayText(std::string(80, static_cast<char>('A' + row)),
                    {.Foreground = row % 16, .Background = row % 8, .Row = row, .Column = 1});
    DisplayText("x", {.Foreground = 10, .Background = 2, .Row = 23, .Column = 80});
    DisplayText("Club? ", {.Foreground = 11, .Background = 0, .Row = 11, .Column = 57});
}

inline void ExpectSameRows(const ScreenModel& screen, const ScreenImage& image, const char* which) {
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const uint16_t word = image[static_cast<size_t>((row - 1) * 80 + col - 1)];
            const Cell cell = screen.At(row, col);
            ASSERT_EQ(cell.ch, word & 0xff) << which << " " << row << "," << col;
            ASSERT_EQ(cell.attr, word >> 8) << which << " " << row << "," << col;
        }
    }
}

}  // namespace kestrel::testing
