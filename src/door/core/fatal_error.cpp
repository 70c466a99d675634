// SPDX-License-Identifier: GPL-2.0-or-later
#include "door/core/fatal_error.h"

#include <cerrno>
#include <cstring>

#include "door/core/comport.h"
#include "door/core/session_state.h"
#include "door/core/text.h"
#include "platform/files/appends.h"
#include "platform/files/line_readers.h"
#include "platform/files/file_errors.h"
#include "platform/screen/font8x8.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr const char* kErrorLogFile = "PORTCO.ERR";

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

FaultDetail FileFault(const FileFailure& failure) {
    FaultDetail detail{failure.operation, failure.path, ""};
    if (!failure.reason.empty()) {
        detail.reason = failure.reason;
    } else if (failure.systemError == ELOOP) {
        detail.reason = "it is a symbolic link, which the door does not follow";
    } else if (failure.systemError != 0) {
        detail.reason = std::strerror(failure.systemError);
    }
    return detail;
}

std::string FaultDetailLine(const FaultDetail& detail) {
    constexpr size_t kLongest = 400;
    std::string line = "Kestrel Golf: " + detail.operation;
    if (!detail.path.empty()) line += " " + detail.path;
    line += " failed";
    if (!detail.reason.empty()) line += ": " + detail.reason;
    return EscapedExcerpt(line, kLongest);
}

void LogNotice(std::string_view line) {
    const std::string shown = EscapedExcerpt(line, 600);
    WriteStandardError(shown + "\n");
    const FileResult logged = AppendToFile(kErrorLogFile, shown + "\r\n", Links::Refuse);
    if (logged.Failed()) {
        // A log that cannot be written fails the same way for every notice:
        // told once, not after each of them.
        static std::string toldFailure;
        const std::string failure = FaultDetailLine(FileFault(logged.failure));
        if (failure != toldFailure) WriteStandardError(failure + "\n");
        toldFailure = failure;
    }
}

void LogFileProblem(const FaultDetail& detail, std::string_view consequence) {
    LogNotice(FaultDetailLine(detail) + "; " + EscapedExcerpt(consequence, 200));
}

namespace {

constexpr std::string_view kProgramPrefix = "Kestrel Golf: ";

// The system log names the program itself.
std::string_view WithoutProgramName(std::string_view line) {
    if (line.starts_with(kProgramPrefix)) line.remove_prefix(kProgramPrefix.size());
    return line;
}

// Tells the caller, while the line still works, that the door must end. A
// failure during start-up comes before the line is opened; a caller on
// standard I/O is there all the same, so the line is opened to tell them.
// Returns whether it opened the line.
bool TellCallerOfTheEnd(std::string_view callerLine = kFatalErrorCallerLine) {
    const SessionState& s = Session();
    if (s.LocalMode != 0 || s.StartedLocal) return false;
    const bool opening = ComNotYetOpened();
    if (opening) {
        if (s.UseFossil != 1) return false;
        int16_t answer = 0;
        ComOpen(s.ComPort, answer, 8, 0, 0, 3, 1);
        if (answer != kFossilReady) return true;
    }
    if (ComCarrierLost()) return opening;
    ComSend("\r\n" + std::string(callerLine) + "\r\n");
    ComFlush();
    return opening;
}

// "fatal error 53 (File not found) in line 30: opening ... failed: ..."
std::string SystemLogEntry(ErrorCode Code, ErrorPlace Line, const std::string& detailLine) {
    std::string entry = "fatal error " + std::to_string(ErrorNumber(Code)) + " (" + ErrorMessage(Code) + ") in line " +
                        std::to_string(PlaceNumber(Line));
    if (!detailLine.empty()) entry += ": " + std::string(WithoutProgramName(detailLine));
    return entry;
}

void WaitTwoSecondsOrAKey() {
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + 2000;
    while (clock.MonotonicMs() < deadline) {
        if (!LocalKeyboard().ReadKey().empty()) break;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - clock.MonotonicMs()), true, false);
    }
}

// The detail under the error line, on the two rows that the text area has
// left below it.
void ShowDetailLocally(const std::string& detailLine) {
    constexpr size_t kRoom = 2 * 80 - 1;  // rows 22 and 23, without scrolling
    std::string shown = detailLine.substr(0, kRoom);
    WriteLocal(22, 1, shown, 15, 0);
}

[[noreturn]] void ReportAndEnd(ErrorCode Code, ErrorPlace Line, const FaultDetail* detail) {
    // Nothing more than the one line is sent to the caller, and a loss of
    // carrier during the report must not start a second way out.
    SetCarrierLostEvent(false);
    TellCallerOfTheEnd();
    ShowErrorBanner();
    const std::string message = ErrorMessage(Code);
    WriteLocal(20, 20, message, 12 + 16, 0);
    WriteLocal(20, 20 + static_cast<int>(message.size()), "  Aborting.......", 15, 0);
    const std::string detailLine = detail ? FaultDetailLine(*detail) : "";
    if (detail) ShowDetailLocally(detailLine);
    Console().SetColor(15, 0);

    WaitTwoSecondsOrAKey();

    const std::string errorLine = "Portico: ERROR # " + LogNumber(ErrorNumber(Code)) + " in Line" +
                                  LogNumber(PlaceNumber(Line)) + " ON " + DateText() + " AT " + TimeText();
    std::string log = errorLine + "\r\n";
    if (detail) log += detailLine + "\r\n";
    WriteStandardError(errorLine + "\n" + (detail ? detailLine + "\n" : ""));
    WriteSystemLog(SystemLogEntry(Code, Line, detailLine));
    // The log is written whole or not at all; its own failure is told on
    // standard error, the one place left.
    const FileResult logged = AppendToFile(kErrorLogFile, log, Links::Refuse);
    if (logged.Failed()) {
        WriteStandardError(FaultDetailLine(FileFault(logged.failure)) + "\n");
    }

    // Release the line the way an orderly end would, so the BBS gets its port
    // back in the state it left it.
    if (Session().LocalMode == 0 && !Session().StartedLocal) ComClose();
    CloseSessionFiles();
    throw SessionEnded{1};
}

}  // namespace

void ReportStartFailure(std::string_view line, std::string_view callerLine) {
    WriteStandardError(std::string(line) + "\n");
    WriteSystemLog(EscapedExcerpt(WithoutProgramName(line), 600));
    SetCarrierLostEvent(false);
    if (TellCallerOfTheEnd(callerLine)) ComClose();
}

void ReportFatalError(ErrorCode Code, ErrorPlace Line) { ReportAndEnd(Code, Line, nullptr); }

void ReportFatalError(ErrorCode Code, ErrorPlace Line, const FaultDetail& detail) { ReportAndEnd(Code, Line, &detail); }

void ReportFatalError(const FileResult& result, ErrorPlace Line) {
    const FaultDetail detail = FileFault(result.failure);
    ReportAndEnd(result.code, Line, &detail);
}

}  // namespace kestrel
