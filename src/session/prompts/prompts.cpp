// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/prompts/prompts.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/comport.h"
#include "screen/output/display.h"
#include "core/fatal_error.h"
#include "session/input/input.h"
#include "core/session_state.h"
#include "core/text.h"
#include "screen/draw/line_clear.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

constexpr int kLinesPerPage = 21;

}  // namespace

// Waits for one key under a prompt on row 23. An ANSI caller's prompt is
// removed afterwards and output continues where it was; a plain caller's
// prompt stays as a line of its own.
std::string PromptForKey(std::string_view ansiText, std::string_view plainText) {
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
    const bool ansi = s.Caller.AnsiDetected == -1;
    if (ansi) {
        DisplayText(ansiText, {.Foreground = Colour(PcColour::LightRed),
                               .Background = Colour(PcColour::Black),
                               .Row = 23,
                               .Column = 1,
                               .Center = true,
                               .ColorCodes = true});
    } else {
        if (s.CursorRow < 23) NewLines(1);
        DisplayText(plainText, {.Foreground = Colour(PcColour::White),
                                .Background = Colour(PcColour::Black),
                                .NewLineAfter = true});
    }
    s.SkipInputNewLine = 1;
    std::string key = GetInput({.MaxLength = 1,
                                .EchoForeground = Colour(PcColour::LightGreen),
                                .PromptForeground = Colour(PcColour::LightCyan),
                                .Echo = false})
                          .Text;
    if (ansi) {
        ClearToEol(23, 1, 0);
        s.CursorRow = savedRow;
        s.CursorColumn = savedColumn;
    }
    return key;
}

namespace {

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

[[noreturn]] void ReportReadFailure(const FileLineStream& file) {
    ReportFatalError(file.Error(), ErrorPlace::DisplayFile);
}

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
    if (file.Error().Failed() || !file.Rewind()) ReportReadFailure(file);
    return scan.Found();
}

// The file's bytes for both screens, as it is read, in batches of up to
// kBatchBytes rather than a system call or a screen update for every line.
// Where both screens take the same lines, a batch goes to the caller before
// the local screen's copy of it, so that the line is busy while the model
// works. A batch is about what a pseudo-terminal takes before a write
// blocks: with larger ones the door waits in the write while the line
// drains and then leaves the line idle while the model catches up.
class TextOutput {
public:
    static constexpr size_t kBatchBytes = 4096;

    TextOutput() { caller_.reserve(2 * kBatchBytes); }
    void Caller(std::string_view bytes) {
        if (Session().Caller.LocalMode != 0) return;
        caller_.append(bytes);
        if (caller_.size() >= kBatchBytes) SendToCaller();
    }
    void Local(std::string_view bytes) {
        if (Session().Caller.LocalScreenOn != -1 || bytes.empty()) return;
        local_.append(bytes);
        if (local_.size() >= kBatchBytes) Flush();
    }
    void Both(std::string_view bytes) {
        Caller(bytes);
        Local(bytes);
    }
    // Everything out, before a prompt and at the end.
    void Flush() {
        SendToCaller();
        FlushLocal();
    }
    void FlushLocal() {
        if (!local_.empty()) Console().Write(local_);
        local_.clear();
    }

private:
    void SendToCaller() {
        if (!caller_.empty()) ComSend(caller_);
        caller_.clear();
    }
    std::string caller_;
    std::string local_;
};

// One copy of an ANSI screen, to the caller or to the local screen: the
// lines joined without their line endings, then `end`. Returns the number
// of line endings.
int CopyAnsiScreen(FileLineStream& file, void (TextOutput::*to)(std::string_view), std::string_view end) {
    TextOutput out;
    std::string_view piece;
    bool endsLine = false;
    int count = 0;
    while (file.ReadPiece(piece, endsLine)) {
        (out.*to)(piece);
        if (endsLine) ++count;
    }
    if (file.Error().Failed()) ReportReadFailure(file);
    (out.*to)(end);
    out.Flush();
    return count;
}

// The caller's copy goes out first and the local screen's is made from a
// second reading of the file. The sysop's screen is drawn only when the
// door next waits, after both, so it shows the same; the line meanwhile
// never waits for the local screen's work. (In local mode with the screen
// off the caller's copy only counts the lines.)
void ShowAnsiScreen(FileLineStream& file) {
    SessionState& s = Session();
    const bool toCaller = s.Caller.LocalMode == 0;
    const bool toLocal = s.Caller.LocalScreenOn == -1;
    int count = 0;
    if (toCaller || !toLocal) count = CopyAnsiScreen(file, &TextOutput::Caller, std::string_view("\0", 1));
    if (toLocal) {
        if (toCaller && !file.Rewind()) ReportReadFailure(file);
        count = CopyAnsiScreen(file, &TextOutput::Local, "\r\n");
    }
    s.CursorRow = static_cast<int16_t>(std::clamp(count, 1, 23));
}

// Each line in white on black on the local screen: the colour is set before
// the line, so the local copy is written line by line.
void ShowPlainText(FileLineStream& file) {
    SessionState& s = Session();
    TextOutput out;
    std::string_view piece;
    bool endsLine = false;
    bool lineStart = true;
    int page = 1;
    while (file.ReadPiece(piece, endsLine)) {
        if (lineStart && s.Caller.LocalScreenOn == -1) {
            out.FlushLocal();
            Console().SetColor(15, 0);
        }
        lineStart = endsLine;
        out.Both(piece);
        if (!endsLine) continue;
        out.Caller(std::string(1, '\0') + s.CrLf);
        out.Local("\r\n");
        s.CursorRow = static_cast<int16_t>(std::min(23, s.CursorRow + 1));
        s.CursorColumn = 1;
        ++page;
        if (page == kLinesPerPage + 1) {
            out.Flush();
            if (ToUpper(PressEnterOrExitPrompt()) == "E") return;
            page = 1;
            ClearScreen(Colour(PcColour::Black));
        }
    }
    if (file.Error().Failed()) ReportReadFailure(file);
    out.Flush();
}

}  // namespace

std::string PressEnterPrompt() {
    return PromptForKey(" Press (%}ENTER}) to Continue ", std::string(27, ' ') + " Press (ENTER) to Continue ");
}

std::string PressEnterOrExitPrompt() {
    return PromptForKey(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
                        std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit");
}

void ShowTextFile(std::string Path, int PauseAtEnd, int Mode) {
    Path = Trim(Path);
    if (!FileExists(Path)) {
        NewLines(1);
        DisplayText("File not found!", {.Foreground = Colour(PcColour::LightRed),
                                        .Background = Colour(PcColour::Black),
                                        .Beep = true,
                                        .NewLineAfter = true,
                                        .Center = true});
        Pause(2);
        return;
    }
    if (Mode == 1) {
        ClearScreen(Colour(PcColour::Black));
    } else {
        DisplayText(
            "", {.Foreground = Colour(PcColour::White), .Background = Colour(PcColour::Black), .Row = 1, .Column = 1});
    }

    FileResult opened;
    const std::unique_ptr<FileLineStream> file = FileLineStream::Open(Path, opened);
    if (!file) ReportFatalError(opened, ErrorPlace::DisplayFile);
    if (IsAnsiScreen(*file)) {
        ShowAnsiScreen(*file);
    } else {
        ShowPlainText(*file);
    }
    if (PauseAtEnd == 1) PressEnterPrompt();
}

}  // namespace kestrel
