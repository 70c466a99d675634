#include "door/prompts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "door/comport.h"
#include "door/display.h"
#include "door/input.h"
#include "door/session_end.h"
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

// An ANSI screen moves the cursor itself; a plain file is paged.
bool IsAnsiScreen(const std::string& contents) {
    static constexpr std::array<std::string_view, 5> kCursorMoves = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",
                                                                     "\x1b[S"};
    auto lines = LineReader::FromText(contents);
    std::string line;
    while (lines->ReadLine(line)) {
        const std::string upper = ToUpper(line);
        for (std::string_view move : kCursorMoves) {
            if (upper.find(move) != std::string::npos) return true;
        }
    }
    return false;
}

void ShowAnsiScreen(const std::string& contents) {
    SessionState& s = Session();
    auto lines = LineReader::FromText(contents);
    std::string joined;
    std::string line;
    int count = 0;
    while (lines->ReadLine(line)) {
        joined += line;
        ++count;
    }
    if (s.LocalScreenOn == -1) Console().Write(joined + "\r\n");
    if (s.LocalMode == 0) ComSend(joined + std::string(1, '\0'));
    s.CursorRow = static_cast<int16_t>(std::clamp(count, 1, 23));
}

void ShowPlainText(const std::string& contents) {
    SessionState& s = Session();
    auto lines = LineReader::FromText(contents);
    std::string line;
    int page = 1;
    while (lines->ReadLine(line)) {
        if (s.LocalScreenOn == -1) {
            Console().SetColor(15, 0);
            Console().Write(line + "\r\n");
        }
        if (s.LocalMode == 0) ComSend(line + std::string(1, '\0') + s.CrLf);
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

    std::string contents;
    ErrorCode error = ErrorCode::None;
    if (!ReadWholeFile(Path, contents, error)) ReportFatalError(error, 0);
    if (IsAnsiScreen(contents)) {
        ShowAnsiScreen(contents);
    } else {
        ShowPlainText(contents);
    }
    if (PauseAtEnd == 1) PressEnterPrompt();
}

}  // namespace kestrel
