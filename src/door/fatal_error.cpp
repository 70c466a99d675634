#include "door/fatal_error.h"

#include "door/comport.h"
#include "door/session_state.h"
#include "platform/files.h"
#include "platform/font8x8.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// A number in the error log: one sign place (blank or "-"), digits, a blank.
std::string LogNumber(int value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -static_cast<long>(value) : value) + " ";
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

void CloseSessionFiles() {
    SessionState& s = Session();
    if (s.ConfigurationFile) s.ConfigurationFile->Close();
    s.ConfigurationFile.reset();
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

    const std::string line = "Portico: ERROR # " + LogNumber(ErrorNumber(Code)) + " in Line" + LogNumber(Line) +
                             " ON " + DateText() + " AT " + TimeText() + "\r\n";
    AppendToFile("PORTCO.ERR", line);

    // Release the line the way an orderly end would, so the BBS gets its port
    // back in the state it left it.
    if (Session().LocalMode == 0 && !Session().StartedLocal) ComClose();
    CloseSessionFiles();
    throw SessionEnded{1};
}

}  // namespace kestrel
