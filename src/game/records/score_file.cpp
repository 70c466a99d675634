// SPDX-License-Identifier: GPL-2.0-or-later
// The score file "KESTRL.SCR": its entries as read and written, and the
// leader board loaded from it and recorded in it (score_file.h).
#include "game/records/score_file.h"

#include <climits>
#include <cstring>
#include <queue>
#include <string>
#include <string_view>
#include <utility>

#include "door/core/fatal_error.h"
#include "door/core/session_state.h"
#include "door/core/text.h"
#include "game/records/board_order.h"
#include "game/records/bulletins.h"
#include "game/records/game_files.h"
#include "game/records/quoted_items.h"
#include "game/game_state.h"
#include "platform/files/appends.h"
#include "platform/files/file_locks.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/records_in_place.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

constexpr const char* kNewPlayerScore = " 99";
const std::string kCrLf = "\r\n";

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// One line of the score file as a scan meets it: its text without the line
// end, its number and where it starts in the file.
struct ScoreLine {
    std::string_view text;
    int number = 0;
    size_t start = 0;
};

// Hands every line of the text to take; a line ends at CR LF, LF alone or
// CR alone, as for every text file the door reads.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
    size_t pos = 0;
    for (int number = 1; pos < text.size(); ++number) {
        const char* at = text.data() + pos;
        const void* lineFeed = std::memchr(at, '\n', text.size() - pos);
        size_t end = lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - text.data()) : text.size();
        size_t next = lineFeed ? end + 1 : end;
        if (const void* cr = std::memchr(at, '\r', end - pos)) {
            end = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
            next = end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
        }
        take(ScoreLine{text.substr(pos, end - pos), number, pos});
        pos = next;
    }
}

// The one item of a score-file line, or false. An item with no quote
// inside is a view of the line itself; any other is read whole into
// scratch, escapes undone.
bool LineItem(std::string_view line, std::string& scratch, std::string_view& item) {
    const size_t open = line.find_first_not_of(' ');
    if (open != std::string_view::npos && line[open] == '"') {
        const size_t close = line.find('"', open + 1);
        if (close != std::string_view::npos && IsBlank(line.substr(close + 1))) {
            item = line.substr(open + 1, close - open - 1);
            return true;
        }
    }
    std::vector<std::string> items;
    if (!ReadDelimitedItems(line, items) || items.size() != 1) return false;
    scratch = std::move(items[0]);
    item = scratch;
    return true;
}

// The value of a score text (" 72"), without a copy of it.
bool ScoreTextValue(std::string_view text, long& value) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const size_t last = text.find_last_not_of(' ');
    return WholeNumberValue(text.substr(first, last - first + 1), value);
}

// A whole entry as a scan meets it: its three items (valid until the scan
// goes on) and its three lines.
struct ScannedEntry {
    std::string_view date;
    std::string_view name;
    std::string_view score;
    long value = 0;
    ScoreLine dateLine;
    ScoreLine scoreLine;
};

// Walks the score file's text: three lines that make a whole entry (date,
// name, score) go to onEntry; a line that does not belong to one goes to
// onDamaged, and the walk goes on at the next line. Blank lines are passed
// over.
template <typename OnEntry, typename OnDamaged>
void ScanScoreText(std::string_view text, OnEntry onEntry, OnDamaged onDamaged) {
    ScoreLine pending[3];
    size_t count = 0;
    std::string scratch[3];
    const auto entryOfPending = [&] {
        ScannedEntry entry;
        if (!LineItem(pending[0].text, scratch[0], entry.date) || !IsDateText(entry.date) ||
            !LineItem(pending[1].text, scratch[1], entry.name) || !LineItem(pending[2].text, scratch[2], entry.score) ||
            !ScoreTextValue(entry.score, entry.value)) {
            return false;
        }
        entry.dateLine = pending[0];
        entry.scoreLine = pending[2];
        onEntry(entry);
        return true;
    };
    ForEachLine(text, [&](const ScoreLine& line) {
        if (IsBlank(line.text)) return;
        pending[count++] = line;
        if (count < 3) return;
        if (entryOfPending()) {
            count = 0;
            return;
        }
        onDamaged(pending[0]);
        pending[0] = pending[1];
        pending[1] = pending[2];
        count = 2;
    });
    for (size_t k = 0; k < count; ++k) onDamaged(pending[k]);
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

void NoteDamagedLine(const ScoreLine& line) { LogDamagedLine(kScoreFile, line.number, line.text); }

// A line that does not belong to a whole entry (date, name, score) is kept
// and noted.
ScoreFileContents ParseScoreFile(const std::string& text) {
    ScoreFileContents contents;
    ScanScoreText(
        text,
        [&](const ScannedEntry& entry) {
            contents.Add(BoardEntry{std::string(entry.date), std::string(entry.name), std::string(entry.score)});
        },
        [&](const ScoreLine& line) {
            NoteDamagedLine(line);
            contents.pieces.push_back({-1, std::string(line.text)});
        });
    return contents;
}

// The entries that can take one of the board's fifteen places, in file
// order: every entry that scores no worse than the fifteenth best. Sorted
// as the whole board is sorted, they give the same fifteen places in the
// same order, for an entry that scores worse never changes how better
// ones are ordered; so the bulletins and the board after a round need no
// more than these.
class BestPlaces {
public:
    void Offer(std::string_view date, std::string_view name, std::string_view score, long value) {
        const long key = date == kUnplayedDate ? LONG_MAX : value;
        if (worst_.size() == static_cast<size_t>(kBoardRows) && key > worst_.top()) return;
        kept_.push_back({key, BoardEntry{std::string(date), std::string(name), std::string(score)}});
        worst_.push(key);
        if (worst_.size() > static_cast<size_t>(kBoardRows)) worst_.pop();
    }
    std::vector<BoardEntry> Take() {
        const long bound = worst_.size() == static_cast<size_t>(kBoardRows) ? worst_.top() : LONG_MAX;
        std::vector<BoardEntry> best;
        for (auto& [key, entry] : kept_) {
            if (key <= bound) best.push_back(std::move(entry));
        }
        return best;
    }

private:
    std::priority_queue<long> worst_;  // the fifteen best keys so far, the worst on top
    std::vector<std::pair<long, BoardEntry>> kept_;
};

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
    std::string text;
    FileResult error;
    if (!ReadWholeFile(kScoreFile, text, error, Links::Refuse) && error.code != ErrorCode::FileNotFound) {
        NoteFileProblem(error.failure, kBulletinNotUpdated);
        return;
    }
    BestPlaces best;
    ScanScoreText(
        text, [&](const ScannedEntry& e) { best.Offer(e.date, e.name, e.score, e.value); }, NoteDamagedLine);
    WriteBulletinsOf(best.Take());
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
        // The file is changed a whole entry at a time, so without the lock
        // it can still be read; the note says the lock was missing.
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

namespace {

// What a round's record changes in the score file as it stands: each of
// the player's entries that the round improves, rewritten in place, or a
// new entry at the end; and the best places of the file once changed.
struct RoundRecord {
    struct InPlace {
        long offset;
        std::string bytes;
    };
    std::vector<InPlace> inPlace;
    bool onBoard = false;
    bool fitsInPlace = true;  // false: the file is rewritten whole
    BestPlaces best;
};

// An improved entry is rewritten in place by one write of its date, name
// and score lines, when the new date and score take just the room of the
// old ones (a date always does; a score of as many digits does) and the
// write lies inside one page, so that it is never left half done.
// Otherwise (a score from 100 down to two digits, an entry across a
// page's end, a hand-edited line) the file is rewritten whole.
void PlanInPlace(std::string_view text, const ScannedEntry& entry, const std::string& today, const std::string& score,
                 RoundRecord& record) {
    const std::string date = QuotedItem(today);
    const std::string scoreItem = QuotedItem(score);
    const size_t dateEnd = entry.dateLine.start + entry.dateLine.text.size();
    const size_t scoreEnd = entry.scoreLine.start + entry.scoreLine.text.size();
    if (date.size() != entry.dateLine.text.size() || scoreItem.size() != entry.scoreLine.text.size() ||
        !WithinOnePage(static_cast<long>(entry.dateLine.start), scoreEnd - entry.dateLine.start)) {
        record.fitsInPlace = false;
        return;
    }
    std::string bytes = date;
    bytes += text.substr(dateEnd, entry.scoreLine.start - dateEnd);
    bytes += scoreItem;
    record.inPlace.push_back({static_cast<long>(entry.dateLine.start), std::move(bytes)});
}

// One walk over the file: the player's entries found and improved, and the
// best places of the file as the record leaves it.
RoundRecord PlanRoundRecord(std::string_view text, const std::string& userName, long roundScore,
                            const std::string& roundText, const std::string& today) {
    RoundRecord record;
    ScanScoreText(
        text,
        [&](const ScannedEntry& entry) {
            if (entry.name != userName) {
                record.best.Offer(entry.date, entry.name, entry.score, entry.value);
                return;
            }
            record.onBoard = true;
            if (entry.date == kUnplayedDate || entry.value > roundScore) {
                PlanInPlace(text, entry, today, roundText, record);
                record.best.Offer(today, entry.name, roundText, roundScore);
            } else {
                record.best.Offer(entry.date, entry.name, entry.score, entry.value);
            }
        },
        NoteDamagedLine);
    if (!record.onBoard) record.best.Offer(today, userName, roundText, roundScore);
    return record;
}

// The round applied to the file as read and the file rewritten whole.
FileResult RewriteWithRound(ScoreFileContents contents, const std::string& userName, long roundScore,
                            const std::string& roundText, const std::string& today) {
    bool onBoard = false;
    for (BoardEntry& entry : contents.entries) {
        if (entry.BoardName != userName) continue;
        onBoard = true;
        long stored = 0;
        if (IsUnplayed(entry) || (ScoreValue(entry.BoardScore, stored) && stored > roundScore)) {
            entry.BoardDate = today;
            entry.BoardScore = roundText;
        }
    }
    if (!onBoard) contents.Add(BoardEntry{today, userName, roundText});
    return WriteScoreFile(contents);
}

// The changes of the record written: in place and at the end, or by a
// rewrite of the whole file when they do not fit in place.
FileResult WriteRoundRecord(const std::string& text, const RoundRecord& record, const std::string& userName,
                            long roundScore, const std::string& roundText, const std::string& today) {
    if (!record.fitsInPlace) return RewriteWithRound(ParseScoreFile(text), userName, roundScore, roundText, today);
    for (const RoundRecord::InPlace& change : record.inPlace) {
        const FileResult written = WriteInPlace(kScoreFile, change.offset, change.bytes);
        if (written.Failed()) return written;
    }
    if (record.onBoard) return {};
    const BoardEntry entry{today, userName, roundText};
    return AppendLinesToFile(kScoreFile,
                             QuotedItem(entry.BoardDate) + kCrLf + QuotedItem(entry.BoardName) + kCrLf +
                                 QuotedItem(entry.BoardScore) + kCrLf,
                             Links::Refuse);
}

}  // namespace

// The score is applied to the file as it is now, not to the table loaded at
// the round start: another node may have added or improved entries since.
// A round changes one entry or adds one, so the file is changed there
// alone; the bulletins are written from the same walk over the file,
// under the same lock.
FileResult StoreRoundScore() {
    GameState& game = Game();
    long roundScore = 0;
    if (!ScoreValue(game.RoundScoreText, roundScore)) return {};  // no finished round
    const std::string& userName = Session().UserName;
    const std::string today = DateText();

    std::string text;
    FileResult error;
    const bool found = ReadWholeFile(kScoreFile, text, error, Links::Refuse);
    if (!found && error.code != ErrorCode::FileNotFound) return error;
    RoundRecord record = PlanRoundRecord(text, userName, roundScore, game.RoundScoreText, today);
    // Without the file the record makes it.
    error = found ? WriteRoundRecord(text, record, userName, roundScore, game.RoundScoreText, today)
                  : RewriteWithRound({}, userName, roundScore, game.RoundScoreText, today);
    if (error.Failed()) return error;
    game.PlayerOnBoard = "Y";
    game.PlayerBoardName = userName;
    std::vector<BoardEntry> best = record.best.Take();
    WriteBulletinsOf(best);
    SetBoard(std::move(best));
    return {};
}

FileResult ReadScoreEntries(std::vector<BoardEntry>& entries) {
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Shared, ScopedFileLock::Wait::Uninterrupted);
    FileResult error;
    entries = ReadScoreFile(error).entries;
    return error;
}

}  // namespace kestrel
