// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/output/status_line.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/session_state.h"
#include "core/text.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/host/clock.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr int kStatusForeground = 0;
constexpr int kStatusBackground = 7;

// Writes bytes as cells, never through the ANSI interpreter: the key help
// holds character 27 (the left arrow glyph), and a damaged drop file must not
// be able to move the cursor or scroll. Text past column 80 is cut off, so
// the bottom-right cell is written without a wrap.
void PutCells(int row, int column, std::string_view text) {
    ScreenModel& screen = Console().Model();
    for (size_t i = 0; i < text.size(); ++i) {
        const int at = column + static_cast<int>(i);
        if (at > ScreenModel::kCols) break;
        screen.MoveTo(row, at);
        screen.PutChar(static_cast<uint8_t>(text[i]));
    }
    const int next = std::min<int>(column + static_cast<int>(text.size()), ScreenModel::kCols);
    screen.MoveTo(row, std::max(next, 1));
}

int ColumnAfter(int column, std::string_view text) { return column + static_cast<int>(text.size()); }

// Digits right-aligned in a field; a number wider than the field keeps all
// its digits.
std::string RightAligned(long value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// Digits grouped by commas in threes (1,234 and 12,345).
std::string Grouped(long value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

std::string TimesOnText(int timesOn) {
    if (timesOn >= 1000) return Grouped(timesOn);
    if (timesOn >= 10) return std::to_string(timesOn);
    // A plain number as it is printed: sign place before, one blank after.
    return (timesOn < 0 ? "" : " ") + std::to_string(timesOn) + " ";
}

// Minutes in the three columns 71-73, or from column 70 once four are needed.
void PutMinutes(int row, long minutes) {
    if (minutes > 999) {
        PutCells(row, 70, RightAligned(minutes, 4));
    } else {
        PutCells(row, 71, RightAligned(minutes, 3));
    }
}

int16_t ClampToInteger(long value) { return static_cast<int16_t>(std::clamp<long>(value, -32768, 32767)); }

void UpdateTimeValues() {
    SessionState& s = Session();
    const int32_t inDoor = ElapsedAcrossMidnight(s.ProgramStartMinute, MinuteOfDay(), kMinutesPerDay);
    s.MinutesInDoor = ClampToInteger(inDoor);
    // The call's minutes run to the door's minute carried on past 1440 when
    // the clock passed midnight during the session.
    const int32_t now = s.ProgramStartMinute + inDoor;
    s.Caller.MinutesOnline = ClampToInteger(ElapsedAcrossMidnight(s.Caller.CallStartMinute, now, kMinutesPerDay));
    const long remaining = static_cast<long>(s.Caller.MinutesLeft) - s.Caller.MinutesDeducted - s.MinutesInDoor;
    s.Caller.MinutesRemaining = ClampToInteger(remaining < 1 ? 0 : remaining);
}

// Steps common to both displays: blank rows 24 and 25, then the node number
// in yellow on red. Returns the column after the node number.
int BeginStatusRows() {
    LocalConsole& console = Console();
    console.SetTextArea(1, 25);
    console.SetCursorVisible(false);
    console.SetColor(kStatusForeground, kStatusBackground);
    const std::string blanks(ScreenModel::kCols, ' ');
    PutCells(24, 1, blanks);
    PutCells(25, 1, blanks);

    const int node = Session().Caller.NodeNumber;
    std::string nodeText = std::to_string(node);
    if (node < 10) nodeText += ' ';
    console.SetColor(14, 4);
    PutCells(24, 1, nodeText);
    console.SetColor(kStatusForeground, kStatusBackground);
    return ColumnAfter(1, nodeText);
}

void EndStatusRows() {
    const SessionState& s = Session();
    LocalConsole& console = Console();
    console.SetTextArea(1, 23);
    console.SetColor(15, 0);
    console.SetCursor(s.CursorRow, s.CursorColumn);
    console.SetCursorVisible(true);
}

void DrawStatusDisplay() {
    const SessionState& s = Session();
    int column = BeginStatusRows();

    std::string caller = "(" + s.Caller.ConnectBaud;
    if (s.Caller.LocalMode == 0 && s.Caller.ErrorCorrecting != 0) caller += "E";
    caller += ") " + VisibleText(s.Caller.UserName, ScreenModel::kCols);
    PutCells(24, column, caller);
    column = ColumnAfter(column, caller);

    const std::string title = s.ProgramName + s.ProgramVersion;
    int titleColumn = (79 - static_cast<int>(title.size())) / 2;
    if (column > titleColumn) titleColumn = column + 2;
    if (titleColumn <= ScreenModel::kCols) PutCells(24, std::max(titleColumn, 1), title);

    PutMinutes(24, s.Caller.MinutesOnline);
    if (IsPcboardFamily(s.DropFileKind) && !s.Caller.SysopNextFlag.empty()) {
        Console().SetColor(kStatusForeground + 16, kStatusBackground);
        PutCells(24, 74, s.Caller.SysopNextFlag.substr(0, 1));
        Console().SetColor(kStatusForeground, kStatusBackground);
    }
    PutCells(24, 75, s.Caller.TimeOfCall.substr(0, 5));

    PutCells(25, 1, s.Caller.AnsiDetected == -1 ? "G" : "A");
    PutCells(25, 3, "(" + s.Caller.LastDateCalled + ")  ");
    // The number in "Sec(0)" is a fixed part of the layout.
    PutCells(25, 15, "Sec(0)=" + std::to_string(s.Caller.SecurityLevel));
    const std::string counts = "Times On=" + TimesOnText(s.Caller.TimesOn) +
                               "  Up:Dn=" + std::to_string(s.Caller.TotalUploads) + ":" +
                               std::to_string(s.Caller.TotalDownloads);
    PutCells(25, 27, counts);
    PutCells(25, 60, "HOME=Help");
    PutMinutes(25, s.Caller.MinutesRemaining);
    PutCells(25, 75, TimeText().substr(0, 5));

    EndStatusRows();
}

std::string_view YesNo(int16_t flag) { return flag == -1 ? "Y" : "N"; }

void DrawKeyHelp() {
    const SessionState& s = Session();
    const int column = BeginStatusRows();

    const std::string up(1, '\x18');
    const std::string down(1, '\x19');
    const std::string right(1, '\x1a');
    const std::string left(1, '\x1b');
    std::string keys;
    if (IsPcboardFamily(s.DropFileKind)) {
        keys = "ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down + " = Time-   " + right + " = Level+   " +
               left + " = Level-";
    } else {
        keys = " " + up + " = Add Time     " + down + " = Subtract Time     " + right + " = Add Level     " + left +
               " = Subtract Level ";
    }
    PutCells(24, column, keys);

    PutCells(25, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
    PutCells(25, 12, YesNo(s.Caller.PrinterOn));
    PutCells(25, 24, YesNo(s.Caller.PageBell));
    PutCells(25, 47, YesNo(s.Caller.CallerAlarm));

    EndStatusRows();
}

// Rows 24 and 25 of the local screen, character and attribute of each cell.
std::array<uint16_t, 160> StatusRows() {
    const ScreenModel& screen = Console().Model();
    std::array<uint16_t, 160> rows{};
    for (int column = 1; column <= ScreenModel::kCols; ++column) {
        for (int row = 24; row <= 25; ++row) {
            const Cell& cell = screen.At(row, column);
            rows[static_cast<size_t>((row - 24) * ScreenModel::kCols + column - 1)] =
                static_cast<uint16_t>(cell.ch | cell.attr << 8);
        }
    }
    return rows;
}

}  // namespace

void ShowStatusLine() {
    UpdateTimeValues();
    SessionState& s = Session();
    s.StatusMinute = MinuteOfDay();
    if (s.Caller.LocalScreenOn != -1) return;
    DrawStatusDisplay();
    s.StatusHelpShown = 0;
    s.StatusRowsDrawn = StatusRows();
}

bool StatusRefreshChangesNothing(int32_t minuteOfDay) {
    const SessionState& s = Session();
    if (s.StatusMinute != minuteOfDay) return false;
    // Without the local screen a refresh only works out the time values.
    if (s.Caller.LocalScreenOn != -1) return true;
    return s.StatusHelpShown == 0 && s.StatusRowsDrawn == StatusRows();
}

void ToggleStatusHelp() {
    SessionState& s = Session();
    if (s.StatusHelpShown == 0) {
        s.StatusHelpShown = 1;
        if (s.Caller.LocalScreenOn == -1) DrawKeyHelp();
    } else {
        s.StatusHelpShown = 0;
        if (s.Caller.LocalScreenOn == -1) ShowStatusLine();
    }
}

}  // namespace kestrel
