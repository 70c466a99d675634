// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/game_files.h"

#include <string>

#include "core/comport.h"
#include "screen/output/display.h"
#include "core/session_state.h"
#include "core/text.h"
#include "screen/draw/line_clear.h"
#include "game/state/game_state.h"
#include "platform/files/appends.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

// True the first time the text is told this session.
bool FirstTelling(const std::string& text) { return Game().ToldFileProblems.insert(text).second; }

std::string NoteLine(std::string_view subject, std::string_view detail) {
    // The date first: the notes are read, sorted and searched by it.
    return DateText() + " " + TimeText() + " Kestrel Golf: " + std::string(subject) + ": " + std::string(detail);
}

// Appends a note; false when KESTRL.ERR cannot take it (that failure is
// told on standard error, once).
bool AppendNote(const std::string& line) {
    const FileResult appended = AppendToFile(kGameNotes, line + "\r\n", Links::Refuse);
    if (!appended.Failed()) return true;
    const std::string failure = FaultDetailLine(FileFault(appended.failure));
    if (FirstTelling(failure)) WriteStandardError(failure + "\n");
    TellSystemLogOnce(failure);
    return false;
}

}  // namespace

void NoteInGameLog(std::string_view subject, std::string_view detail) {
    // A note that cannot be written is told on standard error and the
    // system log instead.
    const std::string line = NoteLine(subject, detail);
    if (AppendNote(line)) return;
    WriteStandardError(line + "\n");
    TellSystemLogOnce(EscapedExcerpt(std::string(subject) + ": " + std::string(detail), 600));
}

void LogDamagedLine(std::string_view fileName, int lineNumber, std::string_view line) {
    constexpr size_t kShownBytes = 40;
    NoteInGameLog("kept damaged line " + std::to_string(lineNumber) + " of " + std::string(fileName) +
                      " as it stands (unused)",
                  EscapedExcerpt(line, kShownBytes));
}

void NoteFileProblem(const FaultDetail& detail, std::string_view notDone) {
    // A problem met again (every round, say) was told the first time.
    if (!FirstTelling(FaultDetailLine(detail) + "; " + std::string(notDone))) return;
    // The error log's line is on standard error already.
    LogFileProblem(detail, notDone);
    (void)AppendNote(NoteLine(FaultDetailLine(detail).substr(std::string_view("Kestrel Golf: ").size()),
                              EscapedExcerpt(notDone, 200)));
}

void NoteFileProblem(const FileFailure& failure, std::string_view notDone) {
    NoteFileProblem(FileFault(failure), notDone);
}

void ShowLockWait(bool waiting) {
    constexpr int kRow = 23;
    // The wait comes between two steps of a screen: the next step goes on
    // from where the last one left the cursor.
    SessionState& s = Session();
    const int16_t row = s.CursorRow;
    const int16_t column = s.CursorColumn;
    if (waiting) {
        DisplayText("Please wait...", {.Foreground = Colour(PcColour::White),
                                       .Background = Colour(PcColour::Black),
                                       .Row = kRow,
                                       .Column = 1});
    } else {
        ClearToEol(kRow, 1, 0);
    }
    s.CursorRow = row;
    s.CursorColumn = column;
}

bool LockTaken(const ScopedFileLock& lock, std::string_view notDone) {
    using Outcome = ScopedFileLock::Outcome;
    if (lock.Held()) return true;
    if (lock.Result() == Outcome::Interrupted) DeliverCarrierLostEvent();
    FaultDetail detail = FileFault(lock.Failure());
    if (lock.Result() == Outcome::TimedOut) {
        detail.reason = "another process held it for more than " + std::to_string(LockWaitSettings().boundMs / 1000) +
                        " seconds";
    }
    NoteFileProblem(detail, notDone);
    return false;
}

}  // namespace kestrel
