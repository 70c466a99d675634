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

#include "core/fatal_error.h"
#include "core/session_state.h"
#include "core/text.h"
#include "game/records/board_order.h"
#include "game/records/bulletins.h"
#include "game/records/game_files.h"
#include "game/records/quoted_items.h"
#include "game/state/game_state.h"
#include "platform/files/appends.h"
#include "platform/files/file_locks.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/records_in_place.h"
#include "screen/output/display.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

constexpr const char* kNewPlayerScore = " 99";
const std::string kCrLf = "\r\n";

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// One line of the score file as a scan meets it: its text without the line
// end (valid while the scan holds the line), its number and where it starts
// in the file.
struct ScoreLine {
    std::string_view text;
    int number;
    size_t start;
};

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

// A whole entry as a scan meets it: its three items and lines, and the
// bytes from the end of its date line's text to the start of its score
// line (all valid only while the scan hands it out).
// No member has a default: an entry is made for every one the scan meets,
// and each field is set before it is handed out.
struct ScannedEntry {
    std::string_view date;
    std::string_view name;
    std::string_view score;
    long value;
    ScoreLine dateLine;
    ScoreLine scoreLine;
    std::string_view between;
};

// Walks the score file's text, given whole or a window at a time: three
// lines that make a whole entry (date, name, score) go to onEntry; a line
// that does not belong to one goes to onDamaged, and the walk goes on at
// the next line. Blank lines are passed over. A line ends at CR LF, LF
// alone or CR alone, as for every text file the door reads.
template <typename OnEntry, typename OnDamaged>
class ScoreScan {
public:
    ScoreScan(OnEntry onEntry, OnDamaged onDamaged) : onEntry_(onEntry), onDamaged_(onDamaged) {}

    // Takes the lines of the window (its first byte at file offset start)
    // that were not taken yet; a last line that may go on in the next
    // window waits for it unless the file ends there. Returns the file
    // offset from which the window's bytes are still needed.
    size_t Take(std::string_view window, size_t start, bool atEnd) {
        window_ = window;
        start_ = start;
        size_t pos = next_ - start;
        while (pos < window.size()) {
            if (count_ == 0 && TakeWrittenEntry(pos)) continue;
            const char* at = window.data() + pos;
            const void* lineFeed = std::memchr(at, '\n', window.size() - pos);
            size_t end = lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - window.data())
                                  : window.size();
            size_t next = lineFeed ? end + 1 : end;
            if (const void* cr = std::memchr(at, '\r', end - pos)) {
                end = static_cast<size_t>(static_cast<const char*>(cr) - window.data());
                if (end + 1 == window.size() && !atEnd) break;  // a line feed may follow
                next = end + 1 < window.size() && window[end + 1] == '\n' ? end + 2 : end + 1;
            } else if (!lineFeed && !atEnd) {
                break;
            }
            TakeLine(pos, end - pos);
            pos = next;
        }
        next_ = start + pos;
        if (atEnd) {
            for (size_t k = 0; k < count_; ++k) onDamaged_(Line(k));
            count_ = 0;
        }
        return count_ > 0 ? pending_[0].start : next_;
    }

private:
    struct Pending {
        size_t start;  // file offset
        size_t length;
        int number;
    };

    // A line of one quoted item with no quote, CR or LF inside, ended by
    // CR LF: the shape in which the door writes every line of an entry.
    bool WrittenLine(size_t at, std::string_view& item, size_t& next) const {
        const std::string_view w = window_;
        if (at >= w.size() || w[at] != '"') return false;
        // One pass to the item's end: a byte-wise loop beats library calls
        // on items of a few bytes.
        size_t close = at + 1;
        while (close < w.size() && w[close] != '"' && w[close] != '\r' && w[close] != '\n') ++close;
        if (close + 2 >= w.size() || w[close] != '"' || w[close + 1] != '\r' || w[close + 2] != '\n') return false;
        item = w.substr(at + 1, close - at - 1);
        next = close + 3;
        return true;
    }

    // An entry as the door writes it, taken whole at pos (moved past it);
    // false for anything else, which goes line by line.
    bool TakeWrittenEntry(size_t& pos) {
        ScannedEntry entry;
        size_t nameAt = 0;
        size_t scoreAt = 0;
        size_t next = 0;
        if (!WrittenLine(pos, entry.date, nameAt) || !IsDateText(entry.date) ||
            !WrittenLine(nameAt, entry.name, scoreAt) || !WrittenLine(scoreAt, entry.score, next) ||
            !ScoreTextValue(entry.score, entry.value)) {
            return false;
        }
        entry.dateLine = {window_.substr(pos, nameAt - 2 - pos), lines_ + 1, start_ + pos};
        entry.scoreLine = {window_.substr(scoreAt, next - 2 - scoreAt), lines_ + 3, start_ + scoreAt};
        entry.between = window_.substr(nameAt - 2, scoreAt - (nameAt - 2));
        lines_ += 3;
        pos = next;
        onEntry_(entry);
        return true;
    }

    ScoreLine Line(size_t k) const {
        return {window_.substr(pending_[k].start - start_, pending_[k].length), pending_[k].number, pending_[k].start};
    }

    void TakeLine(size_t pos, size_t length) {
        const int number = ++lines_;
        if (IsBlank(window_.substr(pos, length))) return;
        pending_[count_++] = {start_ + pos, length, number};
        if (count_ < 3) return;
        if (TakeEntry()) {
            count_ = 0;
            return;
        }
        onDamaged_(Line(0));
        pending_[0] = pending_[1];
        pending_[1] = pending_[2];
        count_ = 2;
    }

    bool TakeEntry() {
        ScannedEntry entry;
        entry.dateLine = Line(0);
        const ScoreLine nameLine = Line(1);
        entry.scoreLine = Line(2);
        if (!LineItem(entry.dateLine.text, scratch_[0], entry.date) || !IsDateText(entry.date) ||
            !LineItem(nameLine.text, scratch_[1], entry.name) ||
            !LineItem(entry.scoreLine.text, scratch_[2], entry.score) || !ScoreTextValue(entry.score, entry.value)) {
            return false;
        }
        const size_t dateEnd = entry.dateLine.start + entry.dateLine.text.size();
        entry.between = window_.substr(dateEnd - start_, entry.scoreLine.start - dateEnd);
        onEntry_(entry);
        return true;
    }

    OnEntry onEntry_;
    OnDamaged onDamaged_;
    std::string_view window_;
    size_t start_ = 0;
    size_t next_ = 0;  // file offset of the first byte not yet taken
    int lines_ = 0;
    Pending pending_[3] = {};
    size_t count_ = 0;
    std::string scratch_[3];
};

// The scan of a text held whole.
template <typename OnEntry, typename OnDamaged>
void ScanScoreText(std::string_view text, OnEntry onEntry, OnDamaged onDamaged) {
    ScoreScan<OnEntry, OnDamaged>(onEntry, onDamaged).Take(text, 0, true);
}

// The scan of the score file as it stands, read a window at a time, so
// that a board of any size costs the same memory. The caller holds the
// lock. A missing file fails with FileNotFound.
template <typename OnEntry, typename OnDamaged>
FileResult ScanScoreFile(OnEntry onEntry, OnDamaged onDamaged) {
    FileResult error;
    const std::unique_ptr<FileWindow> window = FileWindow::Open(kScoreFile, error, Links::Refuse);
    if (!window) return error;
    ScoreScan<OnEntry, OnDamaged> scan(onEntry, onDamaged);
    size_t keepFrom = 0;
    do {
        if (!window->Advance(keepFrom)) return window->Error();
        keepFrom = scan.Take(window->Bytes(), window->Start(), window->AtEnd());
    } while (!window->AtEnd());
    return {};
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
}

}  // namespace

// The bulletins from the file as it is now: another node may have updated it
// since this one did.
void WriteBulletins() {
    if (Trim(Game().BulletinPath).empty()) return;
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Shared);
    if (!LockTaken(lock, kBulletinNotUpdated)) return;
    BestPlaces best;
    const FileResult scanned =
        ScanScoreFile([&](const ScannedEntry& e) { best.Offer(e.date, e.name, e.score, e.value); }, NoteDamagedLine);
    if (scanned.Failed() && scanned.code != ErrorCode::FileNotFound) {
        NoteFileProblem(scanned.failure, kBulletinNotUpdated);
        return;
    }
    WriteBulletinsOf(best.Take());
}

void CreateScoreFile() {
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Exclusive);
    if (!LockTaken(lock, kScoreFileNotMade)) return;
    // Another node may have made the file since the caller looked.
    if (FileExists(kScoreFile)) return;
    ScoreFileContents contents;
    contents.Add(BoardEntry{kUnplayedDate, Session().Caller.UserName, kNewPlayerScore});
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
void PlanInPlace(const ScannedEntry& entry, const std::string& today, const std::string& score, RoundRecord& record) {
    const std::string date = QuotedItem(today);
    const std::string scoreItem = QuotedItem(score);
    const size_t scoreEnd = entry.scoreLine.start + entry.scoreLine.text.size();
    if (date.size() != entry.dateLine.text.size() || scoreItem.size() != entry.scoreLine.text.size() ||
        !WithinOnePage(static_cast<long>(entry.dateLine.start), scoreEnd - entry.dateLine.start)) {
        record.fitsInPlace = false;
        return;
    }
    std::string bytes = date;
    bytes += entry.between;
    bytes += scoreItem;
    record.inPlace.push_back({static_cast<long>(entry.dateLine.start), std::move(bytes)});
}

// One walk over the file: the player's entries found and improved, and the
// best places of the file as the record leaves it.
FileResult PlanRoundRecord(const std::string& userName, long roundScore, const std::string& roundText,
                           const std::string& today, RoundRecord& record) {
    const FileResult scanned = ScanScoreFile(
        [&](const ScannedEntry& entry) {
            if (entry.name != userName) {
                record.best.Offer(entry.date, entry.name, entry.score, entry.value);
                return;
            }
            record.onBoard = true;
            if (entry.date == kUnplayedDate || entry.value > roundScore) {
                PlanInPlace(entry, today, roundText, record);
                record.best.Offer(today, entry.name, roundText, roundScore);
            } else {
                record.best.Offer(entry.date, entry.name, entry.score, entry.value);
            }
        },
        NoteDamagedLine);
    if (!record.onBoard) record.best.Offer(today, userName, roundText, roundScore);
    return scanned;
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
FileResult WriteRoundRecord(const RoundRecord& record, const std::string& userName, long roundScore,
                            const std::string& roundText, const std::string& today) {
    if (!record.fitsInPlace) {
        FileResult error;
        ScoreFileContents contents = ReadScoreFile(error);
        if (error.Failed()) return error;
        return RewriteWithRound(std::move(contents), userName, roundScore, roundText, today);
    }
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
FileResult StoreRoundScore(int RoundScore) {
    const long roundScore = RoundScore;
    // Stored as the board has always shown it, with a leading blank.
    const std::string roundText = NumberText(RoundScore);
    const std::string& userName = Session().Caller.UserName;
    const std::string today = DateText();

    RoundRecord record;
    FileResult error = PlanRoundRecord(userName, roundScore, roundText, today, record);
    const bool found = error.code != ErrorCode::FileNotFound;
    if (found && error.Failed()) return error;
    // Without the file the record makes it.
    error = found ? WriteRoundRecord(record, userName, roundScore, roundText, today)
                  : RewriteWithRound({}, userName, roundScore, roundText, today);
    if (error.Failed()) return error;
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
