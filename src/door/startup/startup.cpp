// SPDX-License-Identifier: GPL-2.0-or-later
#include "door/startup/startup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/comport.h"
#include "door/screen/display.h"
#include "door/startup/line_choice.h"
#include "door/startup/node_claim.h"
#include "door/session/session_end.h"
#include "door/core/session_state.h"
#include "door/screen/status_line.h"
#include "door/core/text.h"
#include "dropfiles/common.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/line/line_stack.h"
#include "platform/files/file_errors.h"
#include "platform/files/line_readers.h"
#include "platform/files/paths.h"
#include "platform/platform.h"
#include "platform/host/signals.h"

namespace kestrel {

namespace {

// As long as Pause 2: 36 ticks of the PC clock.
constexpr int64_t kCursorAnswerWaitMs = 2 * 18 * 10000 / 182;
// One box-drawing character (a double horizontal line) in UTF-8: one
// column on a UTF-8 terminal, one per byte on a code page 437 one.
constexpr std::string_view kCharsetProbe = "\xe2\x95\x90";


// The local screen alone, at the cursor, in light grey.
void WriteLocalLine(std::string_view text) {
    Console().SetColor(7, 0);
    Console().Write(text);
    Console().Write("\r\n");
}

[[noreturn]] void EndProgram(int status) { throw SessionEnded{status}; }

void ReportMissingConfiguration() {
    Console().SetColor(7, 0);
    Console().Clear();
    LocalBell();
    DrawBigText("ERROR!", "#", 8, 20, 128 + 16 * 4 + 15);
    Console().SetCursor(20, 20);
    Console().SetColor(15, 0);
    Console().Write("No Configuration file has been specified!");
    ReportStartFailure("Kestrel Golf: no configuration file was given; kestrel-golf --help shows how to start it");
    Pause(3);
    EndProgram(1);
}

// The game draws its screens with cursor positioning: a caller whose
// terminal neither answered the query nor is said to be ANSI by the BBS is
// told so in plain text and sent back.
[[noreturn]] void RefusePlainTerminal() {
    NewLines(1);
    DisplayText("Sorry, this game needs an ANSI terminal. Please turn on ANSI and call again.", {.Foreground = 15, .Background = 0, .NewLineAfter = 1});
    Pause(3);
    EndSession("Y");
}

// Where the drop-file path came from, for the sysop who must mend it.
std::string DropFilePathSource() {
    const CommandLine& line = CurrentPlatform().commandLine;
    if (!line.dropFile.empty()) return "DROPFILE= on the command line";
    return "line 1 of " + line.configurationPath;
}

[[noreturn]] void ReportUnknownDropFile(const std::string& pathAsWritten) {
    ReportStartFailure("Kestrel Golf: the drop file " + pathAsWritten + " (" + DropFilePathSource() +
                       ") is of no kind the door reads");
    LocalBell();
    WriteLocalLine("");
    WriteLocalLine("Configuration error!  You must specify the path to one of the following:");
    WriteLocalLine("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    WriteLocalLine("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS, or DOOR32.SYS.");
    Pause(3);
    EndProgram(1);
}

// Reads configuration line `number`; a file that ends early is an "Input
// Past End" error, as reading past the end always was, and the log says
// which file and what its first lines must hold.
std::string NextConfigurationLine(LineReader& file, int number) {
    std::string line;
    if (!file.ReadLine(line)) {
        const std::string& path = CurrentPlatform().commandLine.configurationPath;
        ReportFatalError(ErrorCode::InputPastEnd, ErrorPlace::Configuration,
                         FaultDetail{"reading", ResolvePath(path) + " line " + std::to_string(number),
                                     "the file ends after line " + std::to_string(number - 1) +
                                         "; lines 1 to 4 are the drop file, the BBS's name and the sysop's first "
                                         "and last names"});
    }
    return line;
}

std::shared_ptr<LineReader> OpenConfiguration(const std::string& path) {
    FileResult opened;
    auto file = LineReader::Open(path, opened);
    if (!file) ReportFatalError(opened, ErrorPlace::Configuration);
    return file;
}

bool IsMarkerNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The value for %NAME%: NODE= from the command line for %NODE%, else the
// environment variable as the name is written, else in upper case (the
// four PCBoard and Wildcat! markers were always matched in upper case).
std::string MarkerValue(const std::string& name, const CommandLine& switches) {
    const std::string upper = ToUpper(name);
    if (upper == "NODE" && !switches.node.empty()) return switches.node;
    if (std::getenv(name.c_str()) != nullptr) return GetEnvironment(name);
    return GetEnvironment(upper);
}

struct DropFileSpelling {
    std::string upperCased;  // for choosing the reader: the path upper-cased, values as set
    std::string asSpelled;   // for finding the file the BBS wrote
};

// Every %NAME% is replaced by its value; the values themselves are neither
// upper-cased nor searched for markers again. A variable that is not set
// gives empty text.
DropFileSpelling SubstituteMarkers(std::string_view line, const CommandLine& switches) {
    DropFileSpelling result;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = at + 1;
        if (line[at] == '%') {
            while (end < line.size() && IsMarkerNameChar(line[end])) ++end;
            if (end < line.size() && line[end] == '%' && end > at + 1) {
                const std::string value = MarkerValue(std::string(line.substr(at + 1, end - at - 1)), switches);
                result.upperCased += value;
                result.asSpelled += value;
                at = end + 1;
                continue;
            }
            end = at + 1;
        }
        result.upperCased += ToUpper(line.substr(at, end - at));
        result.asSpelled += line.substr(at, end - at);
        at = end;
    }
    return result;
}

void StartLocalRun() {
    SessionState& s = Session();
    s.StartedLocal = true;
    s.UserName = "SysOp";
    s.FirstName = "SysOp";
    s.MinutesLeft = 999;
    s.TimesOn = 1;
    s.BbsName = "Local";
    s.ComPort = 1;
    s.LocalMode = 1;
    s.NodeNumber = 1;
    s.LocalScreenOn = -1;
    s.TimeOfCall = TimeText().substr(0, 5);
    s.CallStartMinute = static_cast<int16_t>(std::atoi(s.TimeOfCall.substr(0, 2).c_str()) * 60 +
                                             std::atoi(s.TimeOfCall.substr(3, 2).c_str()));
    const std::string date = DateText();  // mm-dd-yyyy
    s.LastDateCalled = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
    s.ConnectBaud = "LOCAL";
    s.LockedBaud = "LOCAL";
    s.AnsiDetected = -1;
    s.AnsiGraphics = -1;

    // A configuration path given beside "LOCAL" still carries the game's own
    // settings after the framework's four lines.
    const std::string& path = CurrentPlatform().commandLine.configurationPath;
    if (!path.empty()) {
        auto file = OpenConfiguration(path);
        std::string skipped;
        for (int line = 0; line < 4; ++line) file->ReadLine(skipped);
        s.ConfigurationFile = file;
    }
}

// Returns the drop-file path as written (its case kept).
std::string ReadConfiguration(const CommandLine& switches) {
    SessionState& s = Session();
    auto file = OpenConfiguration(switches.configurationPath);
    s.ConfigurationFile = file;
    const std::string dropFileLine = NextConfigurationLine(*file, 1);
    s.BbsName = NextConfigurationLine(*file, 2);
    s.SysopFirstName = NextConfigurationLine(*file, 3);
    s.SysopLastName = NextConfigurationLine(*file, 4);

    const DropFileSpelling path =
        SubstituteMarkers(Trim(switches.dropFile.empty() ? dropFileLine : switches.dropFile), switches);
    s.DropFilePath = path.upperCased;
    PinSpelling(path.asSpelled);
    s.BbsName = Trim(s.BbsName);
    s.SysopFirstName = Trim(s.SysopFirstName);
    s.SysopLastName = Trim(s.SysopLastName);
    s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
    return path.asSpelled;
}

void ReadSelectedDropFile(const std::string& pathAsWritten) {
    SessionState& s = Session();
    const DropFileKind* kind = DropFileKindForPath(s.DropFilePath);
    if (!kind) ReportUnknownDropFile(pathAsWritten);
    kind->read();
    s.DropFileKind = static_cast<int16_t>(kind->number);
}

}  // namespace

namespace {

// A COM device that cannot be opened is the sysop's to mend (a wrong path, a
// missing permission), not a caller who hung up. Later, at an idle re-open,
// a port that is gone is the caller's line gone.
void ReportUnopenedPort() {
    const CallerLine::OpenFailure failure = ComOpenFailure();
    if (failure.errorNumber == 0) return;
    const FaultDetail detail{"opening COM" + std::to_string(Session().ComPort) + " at", failure.device,
                             failure.reason.empty() ? std::strerror(failure.errorNumber) : failure.reason};
    ReportFatalError(DosErrorFromErrno(failure.errorNumber), ErrorPlace::ComPort, detail);
}

// FOSSIL mode with standard input or output closed: no caller can ever be
// reached, which the sysop must hear of (a BBS set up wrongly), not a quiet
// end after the missing driver's message.
void ReportUnreachableFossilLine() {
    const CallerLine::OpenFailure failure = ComOpenFailure();
    if (failure.errorNumber == 0) return;
    const FaultDetail detail{"using the caller's line on", failure.device,
                             failure.reason.empty() ? std::strerror(failure.errorNumber) : failure.reason};
    ReportFatalError(ErrorCode::DeviceUnavailable, ErrorPlace::ComPort, detail);
}

}  // namespace

void OpenCallerLine() {
    SessionState& s = Session();
    if (s.UseFossil == 1) {
        ComOpen(s.ComPort, s.FossilStatus, 8, 0, 0, 3, 1);
        if (s.FossilStatus != kFossilReady) {
            ReportUnreachableFossilLine();
            ClearScreen(0);
            DisplayText("Fossil driver not initialized!", {.Foreground = 12, .Background = 0, .Blink = 1, .Row = 10, .Column = 1, .NewLineAfter = 1, .Center = 1});
            Pause(5);
            EndSession("Y");
        }
    } else {
        ComOpen(s.ComPort, s.IrqNumber, 8, 0, 0, 3, 0);
    }
}

void StartSession(CarrierLostHandler onCarrierLost) {
    SessionState& s = Session();
    // The DOS version check has nothing to check here.
    s.MinutesDeducted = 0;
    s.CrLf = "\r\n";
    s.Esc = "\x1b";
    s.Space = " ";
    StartSteadyClock();
    s.ProgramStartMinute = MinuteOfDay();
    s.LastKeyTime = SecondsSinceMidnight();
    s.CursorRow = 1;
    s.CursorColumn = 1;
    ComMarkNotYetOpened();

    const CommandLine& switches = CurrentPlatform().commandLine;
    s.CommandLine = ToUpper(switches.configurationPath);
    if (switches.irqFromEnvironment) {
        s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(GetEnvironment("IRQ")), -32768, 32767));
    } else if (!switches.irqDigits.empty()) {
        s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(switches.irqDigits), -32768, 32767));
    }
    if (switches.fossil) s.UseFossil = 1;

    if (switches.local) {
        StartLocalRun();
    } else {
        if (s.CommandLine.empty()) ReportMissingConfiguration();
        ReadSelectedDropFile(ReadConfiguration(switches));
        ClaimNode();
        s.DropFileSaysAnsi = s.AnsiGraphics == -1 || s.AnsiDetected == -1;
    }

    if (s.FirstName.empty()) {
        const size_t space = s.UserName.find(' ');
        if (space != std::string::npos) s.FirstName = s.UserName.substr(0, space);
    }
    // A BBS that hands the caller over on standard I/O may still write a
    // local port (COM0:) into the drop file: in FD mode only the LOCAL
    // switch makes a local game.
    s.LocalMode = s.ConnectBaud == "LOCAL" && (s.StartedLocal || s.UseFossil != 1) ? 1 : 0;
    if (!s.StartedLocal) ChooseCallerLine(LineSettings{switches.socket, switches.charset});
    ShowStatusLine();
    if (s.LocalMode == 1) return;
    OpenCallerLine();
    ReportUnopenedPort();
    ArmCarrierLostEvent(onCarrierLost);
}

void DetectAnsi() {
    SessionState& s = Session();
    if (s.LocalMode == 1) {
        s.AnsiDetected = -1;
        return;
    }
    ComPurgeInput();
    ComSend(" ");
    ComSend(s.Esc + "[6n");
    const CursorAnswer answer = AwaitCursorAnswer(kCursorAnswerWaitMs);
    if (answer.answered) {
        s.AnsiDetected = -1;
        if (s.ProbeCharset) ProbeCallerCharset(answer);
        ComPurgeInput();
        FinishFormFeedClear();
        return;
    }
    if (s.DropFileSaysAnsi) s.AnsiDetected = -1;
    if (s.AnsiDetected != -1) RefusePlainTerminal();
    FinishFormFeedClear();
}

void ProbeCallerCharset(const CursorAnswer& before) {
    CallerLineStack* stack = CurrentPlatform().lineStack;
    if (!stack || !before.complete) return;
    const std::string esc = Session().Esc;
    const std::string there = esc + "[" + std::to_string(before.row) + ";" + std::to_string(before.column) + "H";
    ComSend(kCharsetProbe);
    ComSend(esc + "[6n");
    const CursorAnswer after = AwaitCursorAnswer(kCursorAnswerWaitMs);
    // The test character wiped: one blank per byte it may have drawn.
    ComSend(there + std::string(kCharsetProbe.size(), ' ') + there);
    const bool oneColumn = after.complete && after.row == before.row && after.column == before.column + 1;
    stack->SetCharset(oneColumn ? Charset::Utf8 : Charset::Cp437);
}

namespace {
// A caller who floods the line while the door waits for the cursor answer
// (a fast LAN caller pasting) must not hold the door in the wait: the line
// is read this many bytes at a time between the clock and signal checks,
// and past the total the flood is taken for no answer. A real answer with
// the keys typed ahead of it is a few dozen bytes.
constexpr int kCursorAnswerBytesPerPass = 256;
constexpr int kCursorAnswerMostBytes = 4096;
}  // namespace

CursorAnswer AwaitCursorAnswer(int64_t waitMs) {
    CursorAnswer answer;
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + waitMs;
    int taken = 0;
    for (;;) {
        for (int n = 0; n < kCursorAnswerBytesPerPass && ComCharReady(); ++n) {
            if (answer.Take(static_cast<char>(ComReadChar()))) return answer;
            if (++taken >= kCursorAnswerMostBytes) return answer;
        }
        DeliverCarrierLostEvent();
        if (HangupSignalled()) return answer;
        const int64_t now = clock.MonotonicMs();
        if (now >= deadline) return answer;
        CurrentPlatform().waiter->Wait(static_cast<int>(deadline - now), false, true);
    }
}

bool CursorAnswer::Take(char byte) {
    if (!answered) {
        // Whatever comes before the "[" is not part of the answer.
        answered = byte == '[';
        return false;
    }
    if (byte >= '0' && byte <= '9') {
        int& number = sawSemicolon ? column : row;
        number = std::min(number * 10 + (byte - '0'), 9999);
        return false;
    }
    if (byte == ';') {
        sawSemicolon = true;
        return false;
    }
    complete = byte == 'R';
    return complete;
}

}  // namespace kestrel
