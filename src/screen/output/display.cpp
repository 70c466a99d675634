// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/output/display.h"

#include <algorithm>
#include <array>

#include "core/comport.h"
#include "core/session_state.h"
#include "screen/output/status_line.h"
#include "core/text.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr std::array<const char*, 16> kForegroundParts = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                                          "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                                          "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
constexpr std::array<const char*, 8> kBackgroundParts = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

constexpr std::string_view kMarkers = "@^|{}~`";
constexpr std::string_view kReset = "\x1b[0m";

int MarkerColor(char marker) {
    switch (marker) {
    case '@': return 11;
    case '^': return 12;
    case '|': return 13;
    case '{': return 14;
    case '}': return 15;
    case '~': return 9;
    default: return 10;  // the grave accent
    }
}

bool IsMarker(char c) { return kMarkers.find(c) != std::string_view::npos; }

// The colour sequence with the blink rule applied: the intensity digit of a
// normal colour becomes "5"; a bright colour gets its sequence twice, the
// second with "5" so that bold is set first and blink added.
std::string BlinkingColor(int color, int background) {
    std::string sequence = AnsiColor(color, background);
    if (color <= 7) {
        sequence[2] = '5';
        return sequence;
    }
    std::string second = sequence;
    second[2] = '5';
    return sequence + second;
}

std::string ColorFor(int color, int background, bool blink) {
    return blink ? BlinkingColor(color, background) : AnsiColor(color, background);
}

void RemoveFirstTwo(std::string& text, char marker) {
    for (int n = 0; n < 2; ++n) {
        const size_t at = text.find(marker);
        if (at == std::string::npos) return;
        text.erase(at, 1);
    }
}

void InterpretMarkerPairs(std::string& colored, std::string& plain, int foreground, int background, bool blink) {
    size_t scan = 0;
    while (scan < colored.size()) {
        const size_t p = colored.find_first_of(kMarkers, scan);
        if (p == std::string::npos) return;
        const size_t q = colored.find(colored[p], p + 1);
        if (q == std::string::npos) {
            scan = p + 1;
            continue;
        }
        int segmentColor = MarkerColor(colored[p]);
        bool segmentBlinks = false;
        RemoveFirstTwo(plain, colored[p]);
        size_t prefixLength = p;
        const auto before = [&](size_t back) { return p >= back ? colored[p - back] : '\0'; };
        if ((before(2) == '%' && before(1) == '*') || (before(2) == '*' && before(1) == '%')) {
            prefixLength = p - 2;
            segmentColor -= 8;
            segmentBlinks = true;
        } else if (before(1) == '*') {
            prefixLength = p - 1;
            segmentColor -= 8;
        } else if (before(1) == '%') {
            prefixLength = p - 1;
            segmentBlinks = true;
        }
        std::string rebuilt = colored.substr(0, prefixLength);
        rebuilt += kReset;
        rebuilt += ColorFor(segmentColor, background, segmentBlinks);
        rebuilt += colored.substr(p + 1, q - p - 1);
        rebuilt += kReset;
        rebuilt += ColorFor(foreground, background, blink);
        rebuilt += colored.substr(q + 1);
        colored = std::move(rebuilt);
        scan = p + 1;
    }
}

bool LocalScreenShown() { return Session().Caller.LocalScreenOn == -1; }

// Local output goes to the door's local screen; the status line and the
// cursor only to a shown one.
void WriteLocalCopy(int row, int column, std::string_view bytes) {
    LocalConsole& screen = *DoorLocalScreen();
    screen.SetCursor(row, column);
    screen.Write(bytes);
}

// ANSI.SYS homes the cursor on ESC "[2J"; ECMA-48 terminals (xterm, PuTTY,
// most telnet clients) leave it where it was, so it is sent home.
std::string AnsiClear(int background) { return AnsiColor(15, background) + "\x1b[2J\x1b[H"; }

}  // namespace

LocalConsole* DoorLocalScreen() {
    SessionState& s = Session();
    if (s.Caller.LocalScreenOn == -1) return &Console();
    // Also for a session whose drop file had the screen off from the start.
    if (!s.ScreenWhileOff) s.ScreenWhileOff = std::make_shared<LocalConsole>();
    return s.ScreenWhileOff.get();
}

Cell DoorLocalCell(int row, int column) { return DoorLocalScreen()->ReadCell(row, column); }

void MakeAnsiColor(int Foreground, int Background, std::string& ForegroundPart, std::string& BackgroundPart) {
    const SessionState& s = Session();
    if (s.Caller.AnsiGraphics == 0) {
        ForegroundPart = "\x1b[1;37;";
        BackgroundPart = "40m";
        return;
    }
    ForegroundPart = "\x1b";
    ForegroundPart += (Foreground >= 0 && Foreground <= 15) ? kForegroundParts[Foreground] : "[1;37;";
    BackgroundPart = (Background >= 1 && Background <= 7) ? kBackgroundParts[Background] : "40m";
}

std::string AnsiColor(int Foreground, int Background) {
    std::string fore;
    std::string back;
    MakeAnsiColor(Foreground, Background, fore, back);
    return fore + back;
}

std::string NumberText(long value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }

void StripColorCodes(std::string& Text, int Start) {
    const auto isModifier = [](char c) { return c == '*' || c == '%'; };
    for (size_t i = Start > 0 ? static_cast<size_t>(Start - 1) : 0; i < Text.size(); ++i) {
        if (i + 2 < Text.size() && isModifier(Text[i]) && isModifier(Text[i + 1]) && Text[i] != Text[i + 1] &&
            IsMarker(Text[i + 2])) {
            Text.erase(i, 3);
        }
        // A code that slides into this place after this removal stays.
        if (i + 1 < Text.size() && isModifier(Text[i]) && IsMarker(Text[i + 1])) {
            Text.erase(i, 2);
        }
    }
}

void DisplayText(std::string_view Text, const DisplayTextArgs& args) {
    const auto [Foreground, Background, Blink, Beep, Row, Column, NewLineAfter, Center, CaseMode, ColorCodes] = args;
    SessionState& s = Session();
    if (Row != 0) s.CursorRow = static_cast<int16_t>(std::clamp(Row, -32768, 32767));
    if (Column != 0) s.CursorColumn = static_cast<int16_t>(std::clamp(Column, -32768, 32767));

    std::string text(Text);
    if (CaseMode == TextCase::Upper) text = ToUpper(text);
    if (CaseMode == TextCase::Lower) text = ToLower(text);

    std::string colored = ColorFor(Foreground, Background, Blink) + text;
    std::string plain = text;
    if (ColorCodes) {
        if (text.find_first_of("*%") != std::string::npos) StripColorCodes(plain, 1);
        if (s.SuppressColorCodes == 0) InterpretMarkerPairs(colored, plain, Foreground, Background, Blink);
    }

    s.CursorRow = static_cast<int16_t>(std::clamp<int>(s.CursorRow, 1, 23));
    s.CursorColumn = static_cast<int16_t>(std::clamp<int>(s.CursorColumn, 1, 80));
    if (Center && plain.size() <= 80) {
        const int difference = 80 - static_cast<int>(plain.size());
        s.CursorColumn = static_cast<int16_t>(difference <= 1 ? 1 : difference / 2);
    }

    std::string output;
    size_t positionLength = 0;
    if (s.Caller.AnsiDetected == -1) {
        const std::string& shown = s.Caller.AnsiGraphics == -1 ? colored : plain;
        output.reserve(16 + shown.size() + kReset.size());
        output += "\x1b[";
        output += std::to_string(s.CursorRow);
        output += ';';
        output += std::to_string(s.CursorColumn);
        output += 'f';
        positionLength = output.size();
        output += shown;
        output += kReset;
    } else {
        output = plain;
    }

    // Every key a caller types comes here: the local screen is told where
    // the text goes rather than made to read it again.
    LocalConsole& screen = *DoorLocalScreen();
    screen.SetCursor(s.CursorRow, s.CursorColumn);
    screen.WriteAt(s.CursorRow, s.CursorColumn, output, positionLength);
    if (s.Caller.LocalMode == 0) {
        if (Beep) output += '\x07';
        ComSend(output);
    }
    s.CursorColumn = static_cast<int16_t>(std::min<size_t>(80, s.CursorColumn + plain.size()));
    if (NewLineAfter) NewLines(1);
    Console().SetColor(15, 0);
    s.SuppressColorCodes = 0;
    DeliverCarrierLostEvent();
}

void ClearScreen(int Background) {
    SessionState& s = Session();
    s.CursorRow = 1;
    s.CursorColumn = 1;
    if (Background >= 32) {
        Background = 0;
    } else if (Background >= 24) {
        Background -= 24;
    } else if (Background >= 16) {
        Background -= 16;
    } else if (Background >= 8) {
        Background -= 8;
    }
    const std::string clear = AnsiClear(Background);
    if (s.Caller.LocalMode == 0) {
        ComSend(s.Caller.AnsiDetected == -1 ? clear : std::string("\x0c"));
        s.FormFeedClearBackground = static_cast<int16_t>(s.Caller.AnsiDetected == -1 ? -1 : Background);
    }
    WriteLocalCopy(1, 1, clear);
    if (LocalScreenShown()) ShowStatusLine();
    DeliverCarrierLostEvent();
}

void FinishFormFeedClear() {
    SessionState& s = Session();
    if (s.Caller.LocalMode != 0 || s.Caller.AnsiDetected != -1 || s.FormFeedClearBackground < 0) return;
    ComSend(AnsiClear(s.FormFeedClearBackground));
    s.FormFeedClearBackground = -1;
    s.CursorRow = 1;
    s.CursorColumn = 1;
}

void NewLines(int Count) {
    SessionState& s = Session();
    for (int i = 0; i < Count; ++i) {
        if (s.Caller.LocalMode == 0) ComSend(s.CrLf);
        DoorLocalScreen()->Write("\r\n");
        ++s.CursorRow;
        if (s.CursorRow > 23) {
            s.CursorRow = 23;
            if (s.Caller.LocalMode == 0 && s.InputText != "\r") ComSend(s.CrLf);
        }
    }
    if (Count > 0) s.CursorColumn = 1;
    DeliverCarrierLostEvent();
}

}  // namespace kestrel
