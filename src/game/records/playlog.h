// SPDX-License-Identifier: GPL-2.0-or-later
// The daily play limit: the play log "KESTRL.USR". The screens and the way
// out of the game that its findings lead to are the play's (game_end).
#pragma once

namespace kestrel {

// What the play log tells the round's start.
enum class PlayLogCheck {
    MayPlay,       // a round may start
    LimitReached,  // the day's limit is reached: the daily-limit screen
    LogMissing,    // the caller was told the log was deleted: the game ends
};

// Restarts the log on a new day or when it is missing. LogMissing when the
// log was missing and the caller has been told so (after five seconds).
PlayLogCheck CreateUserFile();
// Counts the caller's rounds of today into GamesPlayedToday, restarting the
// log first on a new day.
PlayLogCheck ReadPlayLog();
// Appends the record of a played round. A log that cannot be written is
// noted; the round then counts towards the limit for this session only.
void LogPlayedRound();
// Records a finished round on the leader board and in the play log so that
// both files agree: the play log's record is taken back when the score file
// cannot be written. False (and noted once) when the files' locks could not
// be had or either file could not be written; then neither file is changed
// and the round counts towards the limit for this session only.
bool RecordFinishedRound(int RoundScore);
// At the end of a session however it ends (hang-up, signal, time limit,
// sysop key): a round with at least one finished hole is counted in the
// play log. Problems are noted, never fatal: the session is ending anyway.
void CountStartedRound();

}  // namespace kestrel
