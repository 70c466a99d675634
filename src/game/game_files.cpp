#include "game/game_files.h"

#include <string>

#include "door/comport.h"
#include "door/display.h"
#include "door/session_state.h"
#include "door/text.h"
#include "draw/line_clear.h"
#include "platform/platform.h"

namespace kestrel {

void NoteInGameLog(std::string_view subject, std::string_view detail) {
    // The date first: the notes are read, sorted and searched by it.
    const std::string line = DateText() + " " + TimeText() + " Kestrel Golf: " + std::string(subject) + ": " +
                             std::string(detail) + "\r\n";
    // A note that cannot be written is told on standard error instead.
    if (AppendToFile(kGameNotes, line, Links::Refuse) != ErrorCode::None) {
        WriteStandardError(FaultDetailLine(LastFileFault()) + "\n" + line.substr(0, line.size() - 2) + "\n");
    }
}

void NoteFileProblem(const FaultDetail& detail, std::string_view notDone) {
    LogFileProblem(detail, notDone);
    NoteInGameLog(FaultDetailLine(detail).substr(std::string_view("Kestrel Golf: ").size()),
                  EscapedExcerpt(notDone, 200));
}

void ShowLockWait(bool waiting) {
    constexpr int kRow = 23;
    // The wait comes between two steps of a screen: the next step goes on
    // from where the last one left the cursor.
    SessionState& s = Session();
    const int16_t row = s.CursorRow;
    const int16_t column = s.CursorColumn;
    if (waiting) {
        DisplayText("Please wait...", 15, 0, 0, 0, kRow, 1, 0, 0, 0, 0);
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
    FaultDetail detail = LastFileFault();
    if (lock.Result() == Outcome::TimedOut) {
        detail.reason = "another process held it for more than " +
                        std::to_string(LockWaitSettings().boundMs / 1000) + " seconds";
    }
    NoteFileProblem(detail, notDone);
    return false;
}

}  // namespace kestrel
