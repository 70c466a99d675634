// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/fatal_error.h"

#include <string>

#include "core/caller_farewell.h"
#include "core/comport.h"
#include "core/local_drawing.h"
#include "core/session_state.h"
#include "platform/files/appends.h"
#include "platform/files/line_readers.h"
#include "platform/platform.h"

namespace kestrel {

void CloseSessionFiles() {
    SessionState& s = Session();
    if (s.ConfigurationFile) s.ConfigurationFile->Close();
    s.ConfigurationFile.reset();
}

namespace {

// A number in the error log: one sign place (blank or "-"), digits, a blank.
std::string LogNumber(int value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -static_cast<long>(value) : value) + " ";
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
    if (Session().Caller.LocalMode == 0 && !Session().StartedLocal) ComClose();
    CloseSessionFiles();
    throw SessionEnded{1};
}

}  // namespace

void ReportFatalError(ErrorCode Code, ErrorPlace Line) { ReportAndEnd(Code, Line, nullptr); }

void ReportFatalError(ErrorCode Code, ErrorPlace Line, const FaultDetail& detail) { ReportAndEnd(Code, Line, &detail); }

void ReportFatalError(const FileResult& result, ErrorPlace Line) {
    const FaultDetail detail = FileFault(result.failure);
    ReportAndEnd(result.code, Line, &detail);
}

}  // namespace kestrel
