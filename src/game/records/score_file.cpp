// SPDX-License-Identifier: GPL-2.0-or-later
// The score file "KESTRL.SCR": its entries as read and written, and the
// leader board loaded from it and recorded in it (score_file.h).
#include "game/records/score_file.h"

#include <string>
#include <utility>

#include "door/core/fatal_error.h"
#include "door/core/session_state.h"
#include "door/core/text.h"
#include "game/records/board_order.h"
#include "game/records/bulletins.h"
#include "game/records/game_files.h"
#include "game/records/quoted_items.h"
#include "game/game_state.h"
#include "platform/files/file_locks.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

constexpr const char* kNewPlayerScore = " 99";
const std::string kCrLf = "\r\n";

// Files made by earlier versions start with the first player at " 99" under
// the day the file was made; that entry is taken for the kept place it was
// (a rewrite then marks it as such). Only the first entry can be one, and
// an entry only ever improves, so a first entry still at " 99" is almost
// surely one nobody played.
void MarkEarlierPlaceholder(std::vector<BoardEntry>& entries) {
    if (!entries.empty() && entries[0].BoardScore == kNewPlayerScore) entries[0].BoardDate = kUnplayedDate;
}

// The one item of a score-file line, or false.
bool SingleItem(std::string_view line, std::string& item) {
    std::vector<std::string> items;
    if (!ReadDelimitedItems(line, items) || items.size() != 1) return false;
    item = std::move(items[0]);
    return true;
}

// The score file as it stands: its entries, and every line in file order
// as either an entry or a damaged line. A rewrite gives the damaged lines
// back exactly as they stood, so that one bad field costs no entry.
struct ScoreFileContents {
    struct Piece {
        int entry = -1;        // index into entries, or -1 for a kept line
        std::string keptLine;  // a damaged line as it stood
    };
    std::vector<BoardEntry> entries;
    std::vector<Piece> pieces;

    void Add(BoardEntry entry) {
        pieces.push_back({static_cast<int>(entries.size()), ""});
        entries.push_back(std::move(entry));
    }
};

// A line that does not belong to a whole entry (date, name, score) is kept
// and noted; reading goes on at the next line.
ScoreFileContents ParseScoreFile(const std::string& text) {
    struct NumberedLine {
        int number;
        std::string text;
    };
    std::vector<NumberedLine> lines;
    auto reader = LineReader::FromText(text);
    std::string line;
    for (int number = 1; reader->ReadLine(line); ++number) {
        if (!Trim(line).empty()) lines.push_back({number, line});
    }

    ScoreFileContents contents;
    size_t i = 0;
    while (i < lines.size()) {
        BoardEntry entry;
        long value = 0;
        if (i + 2 < lines.size() && SingleItem(lines[i].text, entry.BoardDate) && IsDateText(entry.BoardDate) &&
            SingleItem(lines[i + 1].text, entry.BoardName) && SingleItem(lines[i + 2].text, entry.BoardScore) &&
            ScoreValue(entry.BoardScore, value)) {
            contents.Add(std::move(entry));
            i += 3;
            continue;
        }
        LogDamagedLine(kScoreFile, lines[i].number, lines[i].text);
        contents.pieces.push_back({-1, lines[i].text});
        ++i;
    }
    MarkEarlierPlaceholder(contents.entries);
    return contents;
}

// The file as it is now; a missing file is an empty board. The caller
// holds the lock.
ScoreFileContents ReadScoreFile(FileResult& error) {
    std::string text;
    if (!ReadWholeFile(kScoreFile, text, error, Links::Refuse)) {
        if (error.code == ErrorCode::FileNotFound) error = FileResult{};
        return {};
    }
    return ParseScoreFile(text);
}

// The same, where a read failure is a run-time fault.
ScoreFileContents ReadScoreFile() {
    FileResult error;
    ScoreFileContents contents = ReadScoreFile(error);
    if (error.Failed()) ReportFatalError(error, ErrorPlace::ScoreFile);
    return contents;
}

std::string ScoreFileText(const ScoreFileContents& contents) {
    std::string text;
    for (const ScoreFileContents::Piece& piece : contents.pieces) {
        if (piece.entry < 0) {
            text += piece.keptLine + kCrLf;
            continue;
        }
        const BoardEntry& entry = contents.entries[static_cast<size_t>(piece.entry)];
        text += QuotedItem(entry.BoardDate) + kCrLf;
        text += QuotedItem(entry.BoardName) + kCrLf;
        text += QuotedItem(entry.BoardScore) + kCrLf;
    }
    return text;
}

FileResult WriteScoreFile(const ScoreFileContents& contents) {
    return WriteFileAtomic(kScoreFile, ScoreFileText(contents), Links::Refuse);
}

constexpr const char* kScoreFileNotMade = "the new score file is not made";

void SetBoard(std::vector<BoardEntry> entries) {
    GameState& game = Game();
    game.Board = std::move(entries);
    game.BoardEntryCount = static_cast<int>(game.Board.size());
}

}  // namespace

// The bulletins from the file as it is now: another node may have updated it
// since this one did.
void WriteBulletins() {
    if (Trim(Game().BulletinPath).empty()) return;
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Shared);
    if (!LockTaken(lock, kBulletinNotUpdated)) return;
    FileResult error;
    ScoreFileContents contents = ReadScoreFile(error);
    if (error.Failed()) {
        NoteFileProblem(error.failure, kBulletinNotUpdated);
        return;
    }
    WriteBulletinsOf(std::move(contents.entries));
}

void CreateScoreFile() {
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Exclusive);
    if (!LockTaken(lock, kScoreFileNotMade)) return;
    // Another node may have made the file since the caller looked.
    if (FileExists(kScoreFile)) return;
    ScoreFileContents contents;
    contents.Add(BoardEntry{kUnplayedDate, Session().UserName, kNewPlayerScore});
    // Without the file the board starts empty at the round start, and the
    // first round to be recorded makes it.
    const FileResult written = WriteScoreFile(contents);
    if (written.Failed()) NoteFileProblem(written.failure, kScoreFileNotMade);
}

void LoadLeaderBoard() {
    ScoreFileContents contents;
    {
        // The file is only ever replaced whole, so without the lock it can
        // still be read; the note says the lock was missing.
        ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Shared);
        (void)LockTaken(lock, "the leader board is read without the lock");
        contents = ReadScoreFile();
    }
    GameState& game = Game();
    const std::string& userName = Session().UserName;
    for (const BoardEntry& entry : contents.entries) {
        if (entry.BoardName == userName) {
            game.PlayerBoardName = userName;
            game.PlayerOnBoard = "Y";
        }
    }
    SetBoard(std::move(contents.entries));
}

// The score is applied to the file as it is now, not to the table loaded at
// the round start: another node may have added or improved entries since.
// The bulletins are written from the same merged board, under the same lock.
FileResult StoreRoundScore() {
    GameState& game = Game();
    long roundScore = 0;
    if (!ScoreValue(game.RoundScoreText, roundScore)) return {};  // no finished round
    const std::string& userName = Session().UserName;
    const std::string today = DateText();

    FileResult error;
    ScoreFileContents contents = ReadScoreFile(error);
    if (error.Failed()) return error;
    bool onBoard = false;
    for (BoardEntry& entry : contents.entries) {
        if (entry.BoardName != userName) continue;
        onBoard = true;
        long stored = 0;
        if (IsUnplayed(entry) || (ScoreValue(entry.BoardScore, stored) && stored > roundScore)) {
            entry.BoardDate = today;
            entry.BoardScore = game.RoundScoreText;
        }
    }
    if (!onBoard) contents.Add(BoardEntry{today, userName, game.RoundScoreText});
    error = WriteScoreFile(contents);
    if (error.Failed()) return error;
    game.PlayerOnBoard = "Y";
    game.PlayerBoardName = userName;
    WriteBulletinsOf(contents.entries);
    SetBoard(std::move(contents.entries));
    return {};
}

void UpdateLeaderBoard() {
    constexpr const char* kScoreNotSaved = "the round's score is not saved";
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Exclusive);
    if (!LockTaken(lock, kScoreNotSaved)) return;
    const FileResult stored = StoreRoundScore();
    if (stored.Failed()) NoteFileProblem(stored.failure, kScoreNotSaved);
}

FileResult ReadScoreEntries(std::vector<BoardEntry>& entries) {
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Shared, ScopedFileLock::Wait::Uninterrupted);
    FileResult error;
    entries = ReadScoreFile(error).entries;
    return error;
}

}  // namespace kestrel
