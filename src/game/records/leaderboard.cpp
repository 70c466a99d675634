// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/records/leaderboard.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "door/screen/display.h"
#include "door/core/fatal_error.h"
#include "door/session/prompts.h"
#include "door/core/session_state.h"
#include "door/core/text.h"
#include "draw/boxes_lines.h"
#include "game/records/game_files.h"
#include "game/game_state.h"
#include "platform/files/file_locks.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/files/replacements.h"

namespace kestrel {

namespace {

constexpr const char* kNewPlayerScore = " 99";
// The date of the entry a new score file starts with. No day has this
// date, so the entry reads as what it is: a place kept for the first
// player, not a round anyone played. It never ranks, never shows, and the
// player's first real round replaces it whatever it scores.
constexpr const char* kUnplayedDate = "00-00-0000";
constexpr int kBoardRows = 15;
// A bulletin row: the name in a column of 20, 25 blanks, the score. A longer
// name takes from the blanks, never the score's place; one blank stays.
constexpr size_t kBulletinNameWidth = 20;
constexpr size_t kBulletinScoreAt = kBulletinNameWidth + 25;
// The leader board screen shows a name from column 20 and its score at 55.
constexpr size_t kBoardScreenNameWidth = 55 - 20 - 1;
const std::string kCrLf = "\r\n";

// The value of a score text (" 72"); false when it is not a whole number.
bool ScoreValue(std::string_view text, long& value) { return WholeNumberValue(Trim(text), value); }

bool IsUnplayed(const BoardEntry& entry) { return entry.BoardDate == kUnplayedDate; }

// Scores that do not read as numbers, and places kept for a player who has
// not finished a round, rank after every real score.
long SortKey(const BoardEntry& entry) {
    long value = 0;
    return !IsUnplayed(entry) && ScoreValue(entry.BoardScore, value) ? value : LONG_MAX;
}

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

constexpr const char* kBulletinNotUpdated = "the bulletin is not updated";
constexpr const char* kScoreFileNotMade = "the new score file is not made";

void SetBoard(std::vector<BoardEntry> entries) {
    GameState& game = Game();
    game.Board = std::move(entries);
    game.BoardEntryCount = static_cast<int>(game.Board.size());
}

// Ascending by score value, the best round first, as far as the board is
// ever shown or written: the first fifteen places. Each entry is exchanged
// with every later one that scores lower, which fixes where equal scores
// end up; after fifteen passes those places are final and the entries
// behind them are left as the passes left them, so a board of any size
// costs fifteen passes over it. The exchanges run on (score, index) pairs
// so that no strings move until the order is known.
void SortBoard(std::vector<BoardEntry>& board) {
    std::vector<std::pair<long, size_t>> keys;
    keys.reserve(board.size());
    for (size_t k = 0; k < board.size(); ++k) keys.emplace_back(SortKey(board[k]), k);
    const size_t fixedPlaces = std::min(keys.size(), static_cast<size_t>(kBoardRows));
    for (size_t i = 0; i < fixedPlaces; ++i) {
        for (size_t j = i; j < keys.size(); ++j) {
            if (keys[i].first > keys[j].first) std::swap(keys[i], keys[j]);
        }
    }
    std::vector<BoardEntry> sorted;
    sorted.reserve(board.size());
    for (const auto& key : keys) sorted.push_back(std::move(board[key.second]));
    board = std::move(sorted);
}

// The entries a sorted board shows: the played ones among its first
// fifteen places (kept places sort behind every played round).
std::vector<const BoardEntry*> ShownEntries(const std::vector<BoardEntry>& sortedBoard) {
    std::vector<const BoardEntry*> shown;
    for (size_t k = 0; k < sortedBoard.size() && k < static_cast<size_t>(kBoardRows); ++k) {
        if (!IsUnplayed(sortedBoard[k])) shown.push_back(&sortedBoard[k]);
    }
    return shown;
}

void DrawLeaderBoardScreen() {
    const std::vector<const BoardEntry*> shown = ShownEntries(Game().Board);
    ClearScreen(0);
    DrawBox({.Top = 1, .Left = 1, .Bottom = 4, .Right = 80, .Style = 1, .BorderForeground = 9, .FillForeground = 9, .Shadow = 1, .TitleForeground = 1, .TitleBackground = 1});
    std::string heading = std::string(26, ' ') + "Fairway Roll - Leader Board";
    heading.resize(78, ' ');
    DisplayText(heading, {.Foreground = 13, .Background = 0, .Row = 2, .Column = 2});
    DisplayText("                  Player                            Score                     ", {.Foreground = 13, .Background = 0, .Row = 3, .Column = 2});
    DisplayText(std::string(80, ' '), {.Foreground = 0, .Background = 0, .Row = 5, .Column = 1, .NewLineAfter = 1, .Center = 1});
    for (int k = 0; k < kBoardRows; ++k) {
        const bool filled = static_cast<size_t>(k) < shown.size();
        const int row = 6 + k;
        DisplayText(filled ? VisibleText(shown[k]->BoardName, kBoardScreenNameWidth) : "", {.Foreground = 13, .Background = 0, .Row = row, .Column = 20});
        DisplayText(filled ? shown[k]->BoardScore : "", {.Foreground = 13, .Background = 0, .Row = row, .Column = 55, .NewLineAfter = 1});
    }
}

struct BulletinTexts {
    std::string ansi;
    std::string plain;
};

// Both bulletins from the first fifteen entries of the sorted board.
BulletinTexts BulletinContents(const std::vector<BoardEntry>& sortedBoard) {
    const std::vector<const BoardEntry*> shown = ShownEntries(sortedBoard);
    const std::string esc = "\x1b";
    BulletinTexts out;
    const auto both = [&](const std::string& ansi, const std::string& plain) {
        out.ansi += ansi + kCrLf;
        out.plain += plain + kCrLf;
    };
    const std::string rule(50, '_');
    both("", "");
    both(std::string(35, ' ') + esc + "[0;35;1mKESTREL GOLF", std::string(35, ' ') + "KESTREL GOLF");
    both(std::string(33, ' ') + esc + "[50;36mLeader Board", std::string(33, ' ') + "Leader Board");
    both(std::string(15, ' ') + esc + "[0;37m" + rule, std::string(15, ' ') + rule);
    both("", "");
    for (int k = 0; k < kBoardRows; ++k) {
        const bool filled = static_cast<size_t>(k) < shown.size();
        std::string name = filled ? VisibleText(shown[k]->BoardName, kBulletinScoreAt - 1) : "";
        name.resize(kBulletinScoreAt, ' ');
        const std::string score = filled ? shown[k]->BoardScore : "";
        both(std::string(16, ' ') + esc + "[0;35;1m" + name + esc + "[50;36m" + score,
             std::string(16, ' ') + name + score);
    }
    both("", "");
    return out;
}

// The bulletins of the board as the score file holds it; the caller holds
// the file's lock, so that no node's update falls between the reading and
// the writing. They go to the directory part of BulletinPath ("\" or "/"
// separated; none means the current directory). The files are written there
// directly rather than by changing directory, so a failure half-way cannot
// leave the door in the wrong directory.
void WriteBulletinsOf(std::vector<BoardEntry> board) {
    const std::string path = Trim(Game().BulletinPath);
    const size_t cut = path.find_last_of("\\/");
    const std::string directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    const std::string fileName = cut == std::string::npos ? path : path.substr(cut + 1);
    if (fileName.empty()) return;  // no bulletin configured
    SortBoard(board);
    const BulletinTexts texts = BulletinContents(board);
    // A bulletin that cannot be written costs the caller nothing: it is
    // noted for the sysop and the session goes on.
    for (const auto& [name, text] : {std::pair{directory + fileName + "G", &texts.ansi},
                                     std::pair{directory + fileName, &texts.plain}}) {
        const FileResult written = WriteFileAtomic(name, *text);
        if (written.Failed()) {
            NoteFileProblem(written.failure, kBulletinNotUpdated);
        }
    }
}

// The same from the file as it is now: another node may have updated it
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

}  // namespace

std::string QuotedItem(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\"\""; break;
        case '\r': out += "\"r"; break;
        case '\n': out += "\"n"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

bool ReadDelimitedItems(std::string_view line, std::vector<std::string>& items) {
    items.clear();
    size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < line.size() && line[pos] == ' ') ++pos;
    };
    for (;;) {
        skipBlanks();
        std::string item;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= line.size()) return false;  // no closing quote
                const char c = line[pos];
                const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
                if (c != '"') {
                    item += c;
                    ++pos;
                } else if (next == '"') {
                    item += '"';
                    pos += 2;
                } else if (next == 'r') {
                    item += '\r';
                    pos += 2;
                } else if (next == 'n') {
                    item += '\n';
                    pos += 2;
                } else {
                    ++pos;
                    break;
                }
            }
            skipBlanks();
            if (pos < line.size() && line[pos] != ',') return false;  // text after the closing quote
        } else {
            const size_t comma = line.find(',', pos);
            const size_t end = comma == std::string_view::npos ? line.size() : comma;
            item = Trim(line.substr(pos, end - pos));
            if (item.find('"') != std::string::npos) return false;
            pos = end;
        }
        items.push_back(std::move(item));
        if (pos >= line.size()) return true;
        ++pos;  // the comma
    }
}

bool WholeNumberValue(std::string_view text, long& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool IsDateText(std::string_view text) {
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
    for (size_t k = 0; k < text.size(); ++k) {
        if (k == 2 || k == 5) continue;
        if (text[k] < '0' || text[k] > '9') return false;
    }
    return true;
}

void LogDamagedLine(std::string_view fileName, int lineNumber, std::string_view line) {
    constexpr size_t kShownBytes = 40;
    NoteInGameLog("kept damaged line " + std::to_string(lineNumber) + " of " + std::string(fileName) +
                      " as it stands (unused)",
                  EscapedExcerpt(line, kShownBytes));
}

void SortLeaderBoard() { SortBoard(Game().Board); }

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

namespace {

BoardAsideSource& AsideSource() {
    static BoardAsideSource source;
    return source;
}

}  // namespace

void SetBoardAsideSource(BoardAsideSource source) { AsideSource() = std::move(source); }

void ShowLeaderBoard() {
    SortLeaderBoard();
    DrawLeaderBoardScreen();
    const std::optional<BoardAside> aside = AsideSource() ? AsideSource()() : std::nullopt;
    if (!aside) {
        PressEnterPrompt();
    } else {
        PromptForKey(aside->ansiPrompt, aside->plainPrompt);
        if (ToUpper(Session().InputText) == aside->key) aside->show();
    }
    ClearScreen(0);
    WriteBulletins();
}

FileResult ReadScoreEntries(std::vector<BoardEntry>& entries) {
    ScopedFileLock lock(kScoreFile, ScopedFileLock::Mode::Shared, ScopedFileLock::Wait::Uninterrupted);
    FileResult error;
    entries = ReadScoreFile(error).entries;
    return error;
}

}  // namespace kestrel
