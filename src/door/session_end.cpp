#include "door/session_end.h"

#include <cstdio>

#include "door/comport.h"
#include "door/display.h"
#include "door/session_state.h"
#include "door/text.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/files.h"
#include "platform/font8x8.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// A number in the error log: one sign place (blank or "-"), digits, a blank.
std::string LogNumber(int value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -static_cast<long>(value) : value) + " ";
}

void CloseOpenFiles() {
    SessionState& s = Session();
    if (s.ConfigurationFile) s.ConfigurationFile->Close();
    s.ConfigurationFile.reset();
}

// Writes text on the local screen only, in one PC attribute.
void WriteLocal(int row, int column, std::string_view text, int foreground, int background) {
    Console().SetCursor(row, column);
    Console().SetColor(foreground, background);
    Console().Write(text);
}

void ShowErrorBanner() {
    Console().SetColor(7, 0);
    Console().ClearTextArea();
    LocalBell();
    DrawBigText("ERROR!", "#", 8, 20, 207);
}

// A kind without a writer is read only; a session without a known kind
// cannot put anything back and says so.
void WriteDropFileBack() {
    const DropFileKind* kind = DropFileKindNumbered(Session().DropFileKind);
    if (!kind) {
        ShowErrorBanner();
        WriteLocal(20, 20, "Error writing System File!!", 15, 0);
        Pause(4);
        return;
    }
    if (kind->write) kind->write();
}

void SayGoodbye() {
    const SessionState& s = Session();
    const auto padding = [](size_t length) {
        return std::string((80 - std::min<size_t>(length, 78)) / 2, ' ');
    };
    NewLines(1);
    if (s.AnsiDetected == -1) {
        DisplayText("Thank you for using ^" + s.ProgramName + "^", 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
    } else {
        const std::string measured = "Thank you for using " + s.ProgramName;
        DisplayText(padding(measured.size()) + "Thank you for using ^" + s.ProgramName + "^", 14, 0, 0, 0, 0, 0, 1,
                    0, 0, 1);
    }
    NewLines(1);
    if (s.AnsiDetected == -1) {
        DisplayText("Please wait while |" + Trim(s.BbsName) + "| reloads.", 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
    } else {
        const std::string measured = "Please wait while " + s.BbsName + " RELOADS.";
        DisplayText(padding(measured.size()) + "Please wait while |" + Trim(s.BbsName) + "| reloads.", 11, 0, 0, 0,
                    0, 0, 0, 0, 0, 1);
    }
    DisplayText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

}  // namespace

void LocalBell() { Console().Bell(); }

void DrawBigText(std::string_view Text, std::string_view PixelCharacter, int Row, int Column, int Attribute) {
    const char pixel = PixelCharacter.empty() ? static_cast<char>(219) : PixelCharacter[0];
    LocalConsole& console = Console();
    const uint8_t saved = console.Model().Attribute();
    console.Model().SetAttribute(static_cast<uint8_t>(Attribute));
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
        for (size_t index = 0; index < Text.size(); ++index) {
            const uint8_t bits = Glyph8x8(static_cast<uint8_t>(Text[index]))[glyphRow];
            for (int bit = 0; bit < 8; ++bit) {
                if ((bits & (0x80 >> bit)) == 0) continue;
                const int column = Column + 8 * static_cast<int>(index) + bit;
                if (column > ScreenModel::kCols) continue;
                console.SetCursor(Row + glyphRow, column);
                console.Write(std::string_view(&pixel, 1));
            }
        }
    }
    console.Model().SetAttribute(saved);
}

void EndSession(std::string Mode) {
    SessionState& s = Session();
    CloseOpenFiles();
    if (s.StartedLocal) {
        Console().SetColor(7, 0);
        Console().Write("\r\n\r\nReturning you to DOS\r\n");
    } else {
        if (ToUpper(Mode) == "Y") SayGoodbye();
        WriteDropFileBack();
        if (s.LocalMode == 0) {
            SetCarrierLostEvent(false);
            ComClose();
        }
    }
    CloseOpenFiles();
    throw SessionEnded{0};
}

void ReportFatalError(ErrorCode Code, int Line) {
    // Nothing more is sent to the caller, and a loss of carrier during the
    // report must not start a second way out.
    SetCarrierLostEvent(false);
    ShowErrorBanner();
    const std::string message = ErrorMessage(Code);
    WriteLocal(20, 20, message, 12 + 16, 0);
    WriteLocal(20, 20 + static_cast<int>(message.size()), "  Aborting.......", 15, 0);
    Console().SetColor(15, 0);

    // Wait 2 seconds, or less when a key is pressed.
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + 2000;
    while (clock.MonotonicMs() < deadline) {
        if (!LocalKeyboard().ReadKey().empty()) break;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - clock.MonotonicMs()), true, false);
    }

    const std::string line = "Portico: ERROR # " + LogNumber(ErrorNumber(Code)) + " in Line" + LogNumber(Line) + " ON " +
                             DateText() + " AT " + TimeText() + "\r\n";
    AppendToFile("PORTCO.ERR", line);

    // Release the line the way an orderly end would, so the BBS gets its port
    // back in the state it left it.
    if (Session().LocalMode == 0 && !Session().StartedLocal) ComClose();
    CloseOpenFiles();
    throw SessionEnded{1};
}

}  // namespace kestrel
