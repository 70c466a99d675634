// SPDX-License-Identifier: GPL-2.0-or-later
#include "door/supervision/supervision.h"

#include <algorithm>
#include <climits>
#include <string>

#include "door/core/comport.h"
#include "door/screen/display.h"
#include "door/session/input.h"
#include "door/session/prompts.h"
#include "door/session/session_end.h"
#include "door/core/session_state.h"
#include "door/startup/line_opening.h"
#include "door/screen/status_line.h"
#include "draw/line_clear.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/platform.h"
#include "platform/host/signals.h"

namespace kestrel {

namespace {

// Sysop key codes: 256 x the PC scan code of the extended key.
constexpr int32_t kKeyUp = 18432;
constexpr int32_t kKeyDown = 20480;
constexpr int32_t kKeyRight = 19712;
constexpr int32_t kKeyLeft = 19200;
constexpr int32_t kKeyHome = 18176;
constexpr int32_t kKeyF3 = 15616;
constexpr int32_t kKeyF4 = 15872;
constexpr int32_t kKeyF5 = 16128;
constexpr int32_t kKeyF7 = 16640;
constexpr int32_t kKeyF8 = 16896;
constexpr int32_t kKeyF9 = 17152;
constexpr int32_t kKeyF10 = 17408;
constexpr int32_t kKeyAltX = 11520;
constexpr int32_t kKeyAltN = 12544;

int16_t ClampToInteger(long value) { return static_cast<int16_t>(std::clamp<long>(value, -32768, 32767)); }

// Seconds from `since` to `now`, counted across midnight.
int32_t SecondsBetween(int32_t since, int32_t now) {
    int32_t elapsed = now - since;
    if (elapsed < 0) elapsed += 86400;
    return elapsed;
}

std::string ClockMinutes() { return TimeText().substr(0, 5); }

// "3.0" for 180 seconds, "1.50" for 90, "1.05" for 63.
std::string TimeoutMinutesText(int seconds) {
    const int hundredths = (seconds % 60) * 100 / 60;
    std::string text = NumberText(seconds / 60) + ".";
    if (hundredths >= 1 && hundredths <= 9) text += "0";
    return text + std::to_string(hundredths);
}

[[noreturn]] void EndForKeyboardTimeout(int timeoutSecs) {
    NewLines(2);
    DisplayText("Keyboard timeout after" + TimeoutMinutesText(timeoutSecs) + " minutes . . .", {.Foreground = 12, .Background = 0, .Beep = 1, .NewLineAfter = 1, .Center = 1});
    Pause(3);
    EndSession("Y");
}

[[noreturn]] void EndForExpiredTime() {
    NewLines(1);
    DisplayText("Sorry, but your time has expired!", {.Foreground = 12, .Background = 0, .Beep = 1, .NewLineAfter = 1, .Center = 1});
    EndSession("Y");
}

// Idle seconds (both ends included) in which the caller's port is re-opened.
struct IdleWindow {
    int32_t first;
    int32_t last;
};
constexpr IdleWindow kReopenWindows[] = {{50, 55}, {110, 115}};

bool InReopenWindow(int32_t idle) {
    for (const IdleWindow& window : kReopenWindows) {
        if (idle >= window.first && idle <= window.last) return true;
    }
    return false;
}

// A session without a caller line never opens one; in FD mode the caller is
// on standard I/O even where the drop file says local.
bool ReopensIdleLine() {
    const SessionState& s = Session();
    return s.LocalMode == 0 && (s.ConnectBaud != "LOCAL" || s.UseFossil == 1);
}

// Whole seconds from an idle time of `idle` until a re-open is due: 0 inside
// a window, where every pass re-opens (the re-open's own pause spaces them),
// else until the next window opens.
int32_t SecondsUntilReopen(int32_t idle) {
    for (const IdleWindow& window : kReopenWindows) {
        if (idle < window.first) return window.first - idle;
        if (idle <= window.last) return 0;
    }
    return INT32_MAX;
}

// An idle caller's port is closed and opened again, which brings a modem
// that has lost its settings back.
void ReopenCallerLine() {
    SetCarrierLostEvent(false);
    ComClose();
    Pause(2);
    OpenCallerLine();
    if (ComCarrierLost()) HandleCarrierLoss();
    SetCarrierLostEvent(true);
    Session().LocalMode = 0;
}

// What the shell and the chat put back afterwards.
struct InterruptedScreen {
    ScreenImage cells{};
    int16_t row = 1;
    int16_t column = 1;
    std::string inputText;
    // An interrupted Press-ENTER prompt asked for no new line after its
    // key; the inputs of the chat and the shell must not use that up.
    int16_t skipInputNewLine = 0;
};

InterruptedScreen SaveInterruptedScreen() {
    SessionState& s = Session();
    InterruptedScreen saved;
    SaveScreen(saved.cells, 0, 1);
    saved.row = s.CursorRow;
    saved.column = s.CursorColumn;
    saved.inputText = s.InputText;
    saved.skipInputNewLine = s.SkipInputNewLine;
    s.SkipInputNewLine = 0;
    return saved;
}

void PutBackInterruptedScreen(const InterruptedScreen& saved) {
    SessionState& s = Session();
    RestoreScreen(saved.cells);
    s.CursorRow = saved.row;
    s.CursorColumn = saved.column;
    DisplayText("", {.Foreground = 15, .Background = 0, .Row = s.CursorRow, .Column = s.CursorColumn});
    s.InputText = saved.inputText;
    s.SkipInputNewLine = saved.skipInputNewLine;
}

void BlankWholeLocalScreen() {
    LocalConsole& console = Console();
    console.SetColor(7, 0);
    console.SetTextArea(1, 25);
    console.Clear();
}

void RunDosShell() {
    SessionState& s = Session();
    const InterruptedScreen saved = SaveInterruptedScreen();
    NewLines(1);
    DisplayText("Sysop has exited to DOS ...", {.Foreground = 12, .Background = 0, .NewLineAfter = 1});
    NewLines(1);

    LocalConsole& console = Console();
    BlankWholeLocalScreen();
    console.Present();
    LocalKeyboard().Suspend();
    ComFlush();  // the caller reads the message while the shell runs
    CurrentPlatform().shell->Run();
    LocalKeyboard().Resume();
    // The shell wrote on the real terminal behind the model's back.
    console.Clear();
    console.Invalidate();
    console.SetTextArea(1, 23);

    // Time in the shell is the sysop's, not the caller's idleness.
    s.LastKeyTime = SecondsSinceMidnight();
    ClearScreen(0);
    NewLines(2);
    DisplayText("I'm back. Thanks for waiting!", {.Foreground = 11, .Background = 0, .NewLineAfter = 1, .Center = 1});
    PressEnterPrompt();
    PutBackInterruptedScreen(saved);
}

void RunSysopChat() {
    SessionState& s = Session();
    const int16_t screenWasOn = s.LocalScreenOn;
    // Saved first: with the local screen off, the screen to put back is the
    // door's kept copy, not the blank one the sysop sees.
    const InterruptedScreen saved = SaveInterruptedScreen();
    s.LocalScreenOn = -1;
    ClearScreen(0);
    DisplayText("Sysop CHAT active at " + ClockMinutes(), {.Foreground = 15, .Background = 0, .NewLineAfter = 1});

    const int chatStart = MinuteOfDay();
    s.ChatActive = 1;
    s.CursorRow = 3;
    s.CursorColumn = 1;
    s.InputText.clear();
    for (;;) {
        Console().SetCursor(s.CursorRow, s.CursorColumn);
        if (s.InputText == s.Esc) break;
        GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
    }

    s.InputText.clear();
    NewLines(2);
    DisplayText("Sysop CHAT ended at " + ClockMinutes(), {.Foreground = 15, .Background = 0, .NewLineAfter = 1});
    int chatMinutes = MinuteOfDay() - chatStart;
    if (chatMinutes < 0) chatMinutes += 1440;
    // The chat is the sysop's time: give it back to the caller.
    s.MinutesDeducted = ClampToInteger(static_cast<long>(s.MinutesDeducted) - chatMinutes);
    ShowStatusLine();

    s.ChatActive = 0;
    s.LocalScreenOn = screenWasOn;
    if (screenWasOn == 0) BlankWholeLocalScreen();
    PressEnterPrompt();
    PutBackInterruptedScreen(saved);
}

// The door's rows as drawn while the screen was off, back on the sysop's
// screen (the status rows are drawn afresh).
void BringBackKeptScreen() {
    SessionState& s = Session();
    if (!s.ScreenWhileOff) return;
    ScreenModel& screen = Console().Model();
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= ScreenModel::kCols; ++column) {
            screen.At(row, column) = s.ScreenWhileOff->ReadCell(row, column);
        }
    }
    s.ScreenWhileOff.reset();
}

void ToggleLocalScreen() {
    SessionState& s = Session();
    LocalConsole& console = Console();
    if (s.LocalScreenOn == 0) {
        s.LocalScreenOn = -1;
        BringBackKeptScreen();
        console.SetTextArea(1, 25);
        console.SetColor(0, 7);
        ScreenModel& screen = console.Model();
        for (int row = 24; row <= 25; ++row) {
            for (int column = 1; column <= ScreenModel::kCols; ++column) {
                screen.MoveTo(row, column);
                screen.PutChar(' ');
            }
        }
        console.SetColor(7, 0);
        console.SetTextArea(1, 23);
        console.SetCursor(1, 1);
        console.SetCursorVisible(true);
        ShowStatusLine();
    } else {
        s.LocalScreenOn = 0;
        s.ScreenWhileOff = std::make_shared<LocalConsole>();
        s.ScreenWhileOff->Model() = console.Model();
        console.SetTextArea(1, 25);
        console.SetColor(7, 0);
        console.SetCursorVisible(false);
        console.Clear();
        console.SetCursor(1, 1);
    }
}

void ToggleFlagInHelp(int16_t& flag) {
    flag = flag == -1 ? 0 : -1;
    Session().StatusHelpShown = 0;
    ToggleStatusHelp();
}

void ToggleNextFlag(const char* letter) {
    SessionState& s = Session();
    if (!IsPcboardFamily(s.DropFileKind)) return;
    s.SysopNextFlag = s.SysopNextFlag == letter ? " " : letter;
    if (s.LocalScreenOn == -1) ShowStatusLine();
}

void ChangeDeducted(int minutes) {
    SessionState& s = Session();
    s.MinutesDeducted = ClampToInteger(static_cast<long>(s.MinutesDeducted) + minutes);
    ShowStatusLine();
}

void ChangeLevel(int steps) {
    SessionState& s = Session();
    const long long level = static_cast<long long>(s.SecurityLevel) + steps;
    s.SecurityLevel = static_cast<int32_t>(std::clamp<long long>(level, INT32_MIN, INT32_MAX));
    ShowStatusLine();
}

}  // namespace

void CheckTimeLimits(int32_t& LastKey) {
    SessionState& s = Session();
    // A hang-up or termination signal ends a local run too, where no
    // carrier event is armed.
    if (HangupSignalled()) HandleCarrierLoss();

    const int32_t now = SecondsSinceMidnight();
    if (LastKey < 1) LastKey = now;
    const int32_t idle = SecondsBetween(LastKey, now);
    if (s.InactivityTimeoutSecs < 60) s.InactivityTimeoutSecs = 300;

    if (idle > s.InactivityTimeoutSecs) EndForKeyboardTimeout(s.InactivityTimeoutSecs);
    if (s.MinutesRemaining < 2) EndForExpiredTime();
    if (s.LocalScreenOn == -1) Console().SetCursor(s.CursorRow, s.CursorColumn);

    // A session without a caller line never opens one.
    if (InReopenWindow(idle) && ReopensIdleLine()) ReopenCallerLine();
}

int32_t SecondsUntilTimeCheckDue(int32_t now) {
    const SessionState& s = Session();
    const int32_t idle = SecondsBetween(s.LastKeyTime, now);
    const int32_t timeout = s.InactivityTimeoutSecs < 60 ? 300 : s.InactivityTimeoutSecs;
    // The keyboard time-out ends the call once idle is greater than it.
    int32_t due = std::max(1, timeout + 1 - idle);
    if (ReopensIdleLine()) due = std::min(due, SecondsUntilReopen(idle));
    return due;
}

void HandleCarrierLoss() {
    // Nothing on the way out may start this a second time.
    SetCarrierLostEvent(false);
    SessionState& s = Session();
    if (s.LocalScreenOn == -1) {
        ClearScreen(0);
        LocalConsole& console = Console();
        console.SetCursor(10, 20);
        console.SetColor(12, 0);
        console.Write("Carrier lost ...");
        console.SetColor(11, 0);
        console.Write(" Loading " + s.BbsName);
        console.SetColor(15, 0);
    }
    EndSession("N");
}

void RestoreScreen(const ScreenImage& Cells) {
    ClearScreen(0);
    struct Colors {
        int foreground;
        int background;
        int blink;
        bool operator==(const Colors&) const = default;
    };
    const auto colorsOf = [&](size_t index) {
        const int attr = Cells[index] >> 8;
        return Colors{attr & 0x0f, (attr >> 4) & 0x07, (attr >> 7) & 0x01};
    };
    const auto write = [](const std::string& text, const Colors& c, bool newLine) {
        DisplayText(text, {.Foreground = c.foreground, .Background = c.background, .Blink = c.blink, .NewLineAfter = newLine ? 1 : 0});
    };

    Colors current = colorsOf(0);
    for (int row = 1; row <= 23; ++row) {
        std::string run;
        for (int column = 1; column <= ScreenModel::kCols; ++column) {
            const size_t index = static_cast<size_t>((row - 1) * ScreenModel::kCols + (column - 1));
            const char ch = static_cast<char>(Cells[index] & 0xff);
            const Colors colors = colorsOf(index);
            if (colors == current) {
                run += ch;
                continue;
            }
            write(run, current, false);
            write(std::string(1, ch), colors, false);
            current = colors;
            run.clear();
        }
        write(run, current, row < 23);
    }
}

void HandleSysopKey(int32_t KeyCode) {
    SessionState& s = Session();
    switch (KeyCode) {
    case kKeyUp: ChangeDeducted(-5); break;
    case kKeyDown: ChangeDeducted(5); break;
    case kKeyRight: ChangeLevel(1); break;
    case kKeyLeft: ChangeLevel(-1); break;
    case kKeyHome: ToggleStatusHelp(); break;
    case kKeyF3: ToggleFlagInHelp(s.PrinterOn); break;
    case kKeyF4: ToggleFlagInHelp(s.PageBell); break;
    case kKeyF7: ToggleFlagInHelp(s.CallerAlarm); break;
    case kKeyF5: RunDosShell(); break;
    case kKeyF8: EndSession("Y");
    case kKeyF9: ToggleLocalScreen(); break;
    case kKeyF10:
        if (s.ChatActive == 0) RunSysopChat();
        break;
    case kKeyAltX: ToggleNextFlag("X"); break;
    case kKeyAltN: ToggleNextFlag("N"); break;
    default: break;
    }
}

}  // namespace kestrel
