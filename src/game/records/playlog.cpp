// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/playlog.h"

#include <algorithm>
#include <climits>

#include "screen/output/display.h"
#include "core/fatal_error.h"
#include "core/session_state.h"
#include "core/text.h"
#include "game/records/game_files.h"
#include "game/state/game_state.h"
#include "game/records/quoted_items.h"
#include "game/records/score_file.h"
#include "game/screens/screens.h"
#include "platform/files/appends.h"
#include "platform/files/file_locks.h"
#include "platform/files/line_readers.h"
#include "platform/files/replacements.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

struct PlayRecord {
    std::string date;
    std::string name;
    long count = 0;
};

struct PlayLogContents {
    std::vector<PlayRecord> records;
    std::vector<std::string> damagedLines;  // kept as they stood
};

// Records of the play log text; lines that are not records are kept aside
// (and noted when noteDamage is set).
PlayLogContents ParsePlayLog(const std::string& text, bool noteDamage) {
    PlayLogContents contents;
    auto reader = LineReader::FromText(text);
    std::string line;
    std::vector<std::string> items;
    for (int number = 1; reader->ReadLine(line); ++number) {
        if (Trim(line).empty()) continue;
        PlayRecord record;
        if (ReadDelimitedItems(line, items) && items.size() == 3 && IsDateText(items[0]) &&
            WholeNumberValue(items[2], record.count)) {
            record.date = std::move(items[0]);
            record.name = std::move(items[1]);
            contents.records.push_back(std::move(record));
        } else {
            if (noteDamage) LogDamagedLine(kPlayLog, number, line);
            contents.damagedLines.push_back(line);
        }
    }
    return contents;
}

// The log as it is now; exists is false when there is none. Any other read
// failure is a run-time fault. The caller holds the lock.
PlayLogContents ReadPlayRecords(bool& exists, bool noteDamage) {
    std::string text;
    FileResult error;
    exists = ReadWholeFile(kPlayLog, text, error, Links::Refuse);
    if (!exists) {
        if (error.code == ErrorCode::FileNotFound) return {};
        ReportFatalError(error, ErrorPlace::PlayLog);
    }
    return ParsePlayLog(text, noteDamage);
}

std::string RecordLine(const std::string& date, const std::string& name, long count) {
    return QuotedItem(date) + "," + QuotedItem(name) + "," + std::to_string(count) + "\r\n";
}

std::string RecordText(long count) { return RecordLine(DateText(), Session().Caller.UserName, count); }

// True when the log holds records and all of them are of today.
bool IsTodaysLog(const std::vector<PlayRecord>& records) {
    const std::string today = DateText();
    return !records.empty() &&
           std::all_of(records.begin(), records.end(), [&](const PlayRecord& r) { return r.date == today; });
}

// Appends the record of one played round; the caller holds the lock.
// sizeBefore receives the log's size before, to take the record back. A
// last line without its line end (an edited log) does not swallow it.
FileResult AppendPlayedRound(long& sizeBefore) {
    return AppendLinesToFile(kPlayLog, RecordText(1), Links::Refuse, &sizeBefore);
}

constexpr const char* kRoundNotLogged = "the round is not counted in the play log";

}  // namespace

PlayLogCheck CreateUserFile() {
    {
        ScopedFileLock lock(kPlayLog, ScopedFileLock::Mode::Exclusive);
        if (LockTaken(lock, "the play log is not started afresh")) {
            // Nodes that reach a new day, or a missing log, together restart
            // it once: a log another node has already started today is kept.
            bool exists = false;
            const PlayLogContents contents = ReadPlayRecords(exists, false);
            if (!exists || !IsTodaysLog(contents.records)) {
                // A round that ended after midnight before anyone restarted
                // the log is already one of today's: it stays. So do damaged
                // lines, for the sysop to look at.
                std::string text = RecordText(0);
                const std::string today = DateText();
                for (const PlayRecord& record : contents.records) {
                    if (record.date == today) text += RecordLine(record.date, record.name, record.count);
                }
                for (const std::string& line : contents.damagedLines) text += line + "\r\n";
                // The old log then stays as it was; its rounds of other days
                // do not count today.
                const FileResult written = WriteFileAtomic(kPlayLog, text, Links::Refuse);
                if (written.Failed()) {
                    NoteFileProblem(written.failure, "the play log is not started afresh");
                }
            }
        }
    }
    const bool missing = Game().UserFileMissing == 1;
    if (missing) {
        // The caller is sent back: the sysop hears why where the BBS logs.
        LogNotice(std::string("Kestrel Golf: the play log ") + kPlayLog +
                  " was missing; it is started afresh and the caller is asked to tell the sysop");
        DrawQuestionBox();
        DisplayText("Inform your Sysop that the .USR file was deleted!", {.Foreground = Colour(PcColour::LightMagenta),
                                                                          .Background = Colour(PcColour::Black),
                                                                          .Blink = true,
                                                                          .Row = 11,
                                                                          .Column = 7,
                                                                          .NewLineAfter = true,
                                                                          .Center = true});
    }
    Pause(5);
    return missing ? PlayLogCheck::LogMissing : PlayLogCheck::MayPlay;
}

PlayLogCheck ReadPlayLog() {
    GameState& game = Game();
    bool exists = false;
    std::vector<PlayRecord> records;
    {
        // The log is appended to whole records at a time; without the lock
        // it can still be counted, and the note says the lock was missing.
        ScopedFileLock lock(kPlayLog, ScopedFileLock::Mode::Shared);
        (void)LockTaken(lock, "the play log is read without the lock");
        records = ReadPlayRecords(exists, true).records;
    }
    // A log gone since the start counts as empty; the next round recreates it.
    const std::string today = DateText();
    const bool newDay =
        std::any_of(records.begin(), records.end(), [&](const PlayRecord& r) { return r.date != today; });
    if (newDay) {
        if (CreateUserFile() == PlayLogCheck::LogMissing) return PlayLogCheck::LogMissing;
        // The restarted log keeps the rounds already played today; they count.
        ScopedFileLock lock(kPlayLog, ScopedFileLock::Mode::Shared);
        (void)LockTaken(lock, "the play log is read without the lock");
        records = ReadPlayRecords(exists, false).records;
    }
    const std::string& userName = Session().Caller.UserName;
    long long played = game.UnrecordedRounds;
    for (const PlayRecord& record : records) {
        if (record.date != today || record.name != userName) continue;
        played += record.count;
        game.GamesPlayedToday = static_cast<int>(std::min<long long>(played, INT_MAX));
        // The count stops at the record that reaches the limit.
        if (played >= game.MaxGamesPerDay) return PlayLogCheck::LimitReached;
    }
    game.GamesPlayedToday = static_cast<int>(std::min<long long>(played, INT_MAX));
    return played >= game.MaxGamesPerDay ? PlayLogCheck::LimitReached : PlayLogCheck::MayPlay;
}

void LogPlayedRound() {
    ScopedFileLock lock(kPlayLog, ScopedFileLock::Mode::Exclusive);
    long sizeBefore = 0;
    if (!LockTaken(lock, kRoundNotLogged)) {
        ++Game().UnrecordedRounds;
        return;
    }
    const FileResult appended = AppendPlayedRound(sizeBefore);
    if (appended.Failed()) {
        NoteFileProblem(appended.failure, kRoundNotLogged);
        ++Game().UnrecordedRounds;
    }
}

namespace {

constexpr const char* kRoundNotRecorded = "the round is not recorded (neither on the leader board nor in the play log)";

// Both files under their locks; false (and noted) when either could not be
// had or written: then neither file keeps the round, unless the play log's
// record could not be taken back (inLog).
bool RecordRoundInBothFiles(int roundScore, bool& inLog) {
    inLog = false;
    // The play log's lock is always taken before the score file's.
    ScopedFileLock logLock(kPlayLog, ScopedFileLock::Mode::Exclusive);
    if (!LockTaken(logLock, kRoundNotRecorded)) return false;
    ScopedFileLock boardLock(kScoreFile, ScopedFileLock::Mode::Exclusive);
    if (!LockTaken(boardLock, kRoundNotRecorded)) return false;
    // The play log first: its record can be taken back when the score file
    // cannot be written, so that both files tell the same.
    long sizeBefore = 0;
    const FileResult appended = AppendPlayedRound(sizeBefore);
    if (appended.Failed()) {
        NoteFileProblem(appended.failure, kRoundNotRecorded);
        return false;
    }
    const FileResult stored = StoreRoundScore(roundScore);
    if (stored.Failed()) {
        const FileResult takenBack = TruncateFile(kPlayLog, sizeBefore, Links::Refuse);
        if (takenBack.Failed()) {
            NoteFileProblem(stored.failure, "the round is not on the leader board");
            NoteFileProblem(takenBack.failure, "the play log counts a round that the leader board lacks");
            inLog = true;
            return false;
        }
        NoteFileProblem(stored.failure, kRoundNotRecorded);
        return false;
    }
    return true;
}

}  // namespace

bool RecordFinishedRound(int RoundScore) {
    bool inLog = false;
    if (RecordRoundInBothFiles(RoundScore, inLog)) return true;
    if (!inLog) ++Game().UnrecordedRounds;
    return false;
}

void CountStartedRound() {
    GameState& game = Game();
    if (game.HoleCount < 1) return;
    game.HoleCount = 0;  // counted once, whatever ends the session next
    ScopedFileLock lock(kPlayLog, ScopedFileLock::Mode::Exclusive, ScopedFileLock::Wait::Uninterrupted);
    if (!LockTaken(lock, kRoundNotLogged)) return;
    long sizeBefore = 0;
    const FileResult appended = AppendPlayedRound(sizeBefore);
    if (appended.Failed()) NoteFileProblem(appended.failure, kRoundNotLogged);
}

}  // namespace kestrel
