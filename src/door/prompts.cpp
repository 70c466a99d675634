#include "door/prompts.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "door/comport.h"
#include "door/display.h"
#include "door/fatal_error.h"
#include "door/input.h"
#include "door/session_state.h"
#include "door/text.h"
#include "draw/line_clear.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr int kLinesPerPage = 21;

// Waits for one key under a prompt on row 23. An ANSI caller's prompt is
// removed afterwards and output continues where it was; a plain caller's
// prompt stays as a line of its own.
void PromptForKey(std::string_view ansiText, std::string_view plainText) {
    SessionState& s = Session();
    int16_t savedRow = s.CursorRow;
    int16_t savedColumn = s.CursorColumn;
    if (s.CursorRow == 23) {
        NewLines(1);
        savedRow = s.CursorRow;
        savedColumn = s.CursorColumn;
    } else {
        // Remembered first: clearing row 23 at a caller moves the cursor there.
        ClearToEol(23, 1, 0);
    }
    const bool ansi = s.AnsiDetected == -1;
    if (ansi) {
        DisplayText(ansiText, 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
    } else {
        if (s.CursorRow < 23) NewLines(1);
        DisplayText(plainText, 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    }
    s.SkipInputNewLine = 1;
    GetInput(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);
    if (ansi) {
        ClearToEol(23, 1, 0);
        s.CursorRow = savedRow;
        s.CursorColumn = savedColumn;
    }
}

// Finds a cursor move without a count (ESC "[" and A, B, C, D or S, in
// either case) in a line that arrives in pieces; a move may span pieces but
// never a line ending.
class CursorMoveScan {
public:
    void Feed(std::string_view piece) {
        for (char c : piece) {
            if (c == '\x1b') {
                state_ = State::Escape;
            } else if (state_ == State::Escape && c == '[') {
                state_ = State::Bracket;
            } else if (state_ == State::Bracket && IsMoveLetter(c)) {
                found_ = true;
            } else {
                state_ = State::None;
            }
        }
    }
    void EndLine() { state_ = State::None; }
    bool Found() const { return found_; }

private:
    enum class State { None, Escape, Bracket };
    static bool IsMoveLetter(char c) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return upper == 'A' || upper == 'B' || upper == 'C' || upper == 'D' || upper == 'S';
    }
    State state_ = State::None;
    bool found_ = false;
};

[[noreturn]] void ReportReadFailure(const FileLineStream& file) { ReportFatalError(file.Error(), 0); }

// An ANSI screen moves the cursor itself; a plain file is paged. Reads the
// file through and leaves it at its start again.
bool IsAnsiScreen(FileLineStream& file) {
    CursorMoveScan scan;
    std::string_view piece;
    bool endsLine = false;
    while (!scan.Found() && file.ReadPiece(piece, endsLine)) {
        scan.Feed(piece);
        if (endsLine) scan.EndLine();
    }
    if (file.Error() != ErrorCode::None || !file.Rewind()) ReportReadFailure(file);
    return scan.Found();
}

// Both screens get the file piece by piece as it is read: the caller's line
// first, so that it is busy while the local screen model takes its copy.
void SendPiece(std::string_view piece) {
    const SessionState& s = Session();
    if (piece.empty()) return;
    if (s.LocalMode == 0) ComSend(piece);
    if (s.LocalScreenOn == -1) Console().Write(piece);
}

// The lines joined without their line endings.
void ShowAnsiScreen(FileLineStream& file) {
    SessionState& s = Session();
    std::string_view piece;
    bool endsLine = false;
    int count = 0;
    while (file.ReadPiece(piece, endsLine)) {
        SendPiece(piece);
        if (endsLine) ++count;
    }
    if (file.Error() != ErrorCode::None) ReportReadFailure(file);
    if (s.LocalMode == 0) ComSend(std::string_view("\0", 1));
    if (s.LocalScreenOn == -1) Console().Write("\r\n");
    s.CursorRow = static_cast<int16_t>(std::clamp(count, 1, 23));
}

void ShowPlainText(FileLineStream& file) {
    SessionState& s = Session();
    std::string_view piece;
    bool endsLine = false;
    bool lineStart = true;
    int page = 1;
    while (file.ReadPiece(piece, endsLine)) {
        if (lineStart && s.LocalScreenOn == -1) Console().SetColor(15, 0);
        lineStart = endsLine;
        SendPiece(piece);
        if (!endsLine) continue;
        if (s.LocalMode == 0) ComSend(std::string(1, '\0') + s.CrLf);
        if (s.LocalScreenOn == -1) Console().Write("\r\n");
        s.CursorRow = static_cast<int16_t>(std::min(23, s.CursorRow + 1));
        s.CursorColumn = 1;
        ++page;
        if (page == kLinesPerPage + 1) {
            PressEnterOrExitPrompt();
            if (ToUpper(s.InputText) == "E") return;
            page = 1;
            ClearScreen(0);
        }
    }
    if (file.Error() != ErrorCode::None) ReportReadFailure(file);
}

}  // namespace

void PressEnterPrompt() {
    PromptForKey(" Press (%}ENTER}) to Continue ", std::string(27, ' ') + " Press (ENTER) to Continue ");
}

void PressEnterOrExitPrompt() {
    PromptForKey(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
                 std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit");
}

void ShowTextFile(std::string Path, int PauseAtEnd, int Mode) {
    Path = Trim(Path);
    if (!FileExists(Path)) {
        NewLines(1);
        DisplayText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1);
        Pause(2);
        return;
    }
    if (Mode == 1) {
        ClearScreen(0);
    } else {
        DisplayText("", 15, 0, 0, 0, 1, 1);
    }

    ErrorCode error = ErrorCode::None;
    const std::unique_ptr<FileLineStream> file = FileLineStream::Open(Path, error);
    if (!file) ReportFatalError(error, 0, LastFileFault());
    if (IsAnsiScreen(*file)) {
        ShowAnsiScreen(*file);
    } else {
        ShowPlainText(*file);
    }
    if (PauseAtEnd == 1) PressEnterPrompt();
}

}  // namespace kestrel
