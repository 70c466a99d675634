// SPDX-License-Identifier: GPL-2.0-or-later
// The game's own files in the door directory (score file, play log, notes)
// and what the game does when one of them cannot be used.
#pragma once

#include <string_view>

#include "core/fault_notes.h"
#include "platform/files/file_locks.h"

namespace kestrel {

inline constexpr const char* kScoreFile = "KESTRL.SCR";
inline constexpr const char* kPlayLog = "KESTRL.USR";
inline constexpr const char* kGameNotes = "KESTRL.ERR";

// Appends "<date> <time> Kestrel Golf: <subject>: <detail>" to KESTRL.ERR.
// A note that cannot be written goes to standard error and the system log:
// notes never stop the game.
void NoteInGameLog(std::string_view subject, std::string_view detail);
// Notes in "KESTRL.ERR" a damaged line of a game file, kept as it stands;
// the note quotes a short escaped excerpt.
void LogDamagedLine(std::string_view fileName, int lineNumber, std::string_view line);
// A problem with a file that the game goes on after: noted in KESTRL.ERR,
// PORTCO.ERR, on standard error and in the system log with the path, the
// reason and what was not done.
void NoteFileProblem(const FaultDetail& detail, std::string_view notDone);
// The same for a file operation's failure (the failure of its result).
void NoteFileProblem(const FileFailure& failure, std::string_view notDone);
// True when the lock is held. A hang-up or signal during the wait ends the
// session as usual; a lock that could not be had is noted with what was not
// done, and the caller leaves the guarded file alone.
bool LockTaken(const ScopedFileLock& lock, std::string_view notDone);
// While the door waits for another node's lock, "Please wait..." on row 23,
// so that the caller does not look at a still or blank screen; the row is
// cleared when the wait ends (the handler for LockWaitSettings().notice).
void ShowLockWait(bool waiting);

}  // namespace kestrel
