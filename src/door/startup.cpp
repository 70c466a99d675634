#include "door/startup.h"

#include <algorithm>
#include <cstdlib>

#include "door/comport.h"
#include "door/display.h"
#include "door/session_end.h"
#include "door/session_state.h"
#include "door/status_line.h"
#include "door/text.h"
#include "dropfiles/common.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr int kFossilReady = 6484;
// As long as Pause 2: 36 ticks of the PC clock.
constexpr int64_t kCursorAnswerWaitMs = 2 * 18 * 10000 / 182;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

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
    Pause(3);
    EndProgram(1);
}

// The game draws its screens with cursor positioning: a caller whose
// terminal neither answered the query nor is said to be ANSI by the BBS is
// told so in plain text and sent back.
[[noreturn]] void RefusePlainTerminal() {
    NewLines(1);
    DisplayText("Sorry, this game needs an ANSI terminal. Please turn on ANSI and call again.", 15, 0, 0, 0, 0, 0,
                1);
    Pause(3);
    EndSession("Y");
}

[[noreturn]] void ReportUnknownDropFile() {
    LocalBell();
    WriteLocalLine("");
    WriteLocalLine("Configuration error!  You must specify the path to one of the following:");
    WriteLocalLine("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    WriteLocalLine("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, or TRIBBS.SYS.");
    Pause(3);
    EndProgram(1);
}

// Reads the next configuration line; a file that ends early is an
// "Input Past End" error, as reading past the end always was.
std::string NextConfigurationLine(LineReader& file) {
    std::string line;
    if (!file.ReadLine(line)) ReportFatalError(ErrorCode::InputPastEnd, 0);
    return line;
}

std::shared_ptr<LineReader> OpenConfiguration(const std::string& path) {
    ErrorCode error = ErrorCode::None;
    auto file = LineReader::Open(path, error);
    if (!file) ReportFatalError(error, 0, LastFileFault());
    return file;
}

void SubstituteMarker(std::string& path, std::string_view marker) {
    const size_t at = path.find(marker);
    if (at == std::string::npos) return;
    const std::string name(marker.substr(1, marker.size() - 2));
    path.replace(at, marker.size(), GetEnvironment(name));
}

// The first blank-separated word of the command line as typed (its case
// kept, so that it can be opened on a case-sensitive file system).
std::string FirstWordAsTyped() {
    const std::string typed = TrimLeft(CurrentPlatform().commandLine);
    return typed.substr(0, typed.find(' '));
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
    const std::string word = FirstWordAsTyped();
    if (!word.empty() && ToUpper(word) != "LOCAL") {
        auto file = OpenConfiguration(word);
        std::string skipped;
        for (int line = 0; line < 4; ++line) file->ReadLine(skipped);
        s.ConfigurationFile = file;
    }
}

void ReadConfiguration() {
    SessionState& s = Session();
    auto file = OpenConfiguration(FirstWordAsTyped());
    s.ConfigurationFile = file;
    s.DropFilePath = NextConfigurationLine(*file);
    s.BbsName = NextConfigurationLine(*file);
    s.SysopFirstName = NextConfigurationLine(*file);
    s.SysopLastName = NextConfigurationLine(*file);

    s.DropFilePath = Trim(ToUpper(s.DropFilePath));
    for (const char* marker : {"%PCBDRIVE%", "%PCBDIR%", "%PCBNODE%", "%WCNODEID%"}) {
        SubstituteMarker(s.DropFilePath, marker);
    }
    s.BbsName = Trim(s.BbsName);
    s.SysopFirstName = Trim(s.SysopFirstName);
    s.SysopLastName = Trim(s.SysopLastName);
    s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
}

void ReadSelectedDropFile() {
    SessionState& s = Session();
    const DropFileKind* kind = DropFileKindForPath(s.DropFilePath);
    if (!kind) ReportUnknownDropFile();
    kind->read();
    s.DropFileKind = static_cast<int16_t>(kind->number);
}

}  // namespace

void OpenCallerLine() {
    SessionState& s = Session();
    if (s.UseFossil == 1) {
        ComOpen(s.ComPort, s.FossilStatus, 8, 0, 0, 3, 1);
        if (s.FossilStatus != kFossilReady) {
            ClearScreen(0);
            DisplayText("Fossil driver not initialized!", 12, 0, 1, 0, 10, 1, 1, 1, 0, 0);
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
    s.ProgramStartMinute = MinuteOfDay();
    s.LastKeyTime = SecondsSinceMidnight();
    s.CursorRow = 1;
    s.CursorColumn = 1;

    const std::string fullCommandLine = ToUpper(TrimLeft(CurrentPlatform().commandLine));
    s.CommandLine = fullCommandLine;
    if (Contains(s.CommandLine, "/") || Contains(s.CommandLine, "*")) {
        if (Contains(s.CommandLine, "%IRQ%")) {
            s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(GetEnvironment("IRQ")), -32768, 32767));
        } else {
            const size_t slash = s.CommandLine.find('/');
            const size_t from = slash == std::string::npos ? 0 : slash + 1;
            const std::string two = from < s.CommandLine.size() ? s.CommandLine.substr(from, 2) : "";
            s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(two), -32768, 32767));
        }
    }
    if (Contains(s.CommandLine, "FD")) s.UseFossil = 1;
    const size_t blank = s.CommandLine.find(' ');
    if (blank != std::string::npos) s.CommandLine = s.CommandLine.substr(0, blank + 1);

    if (Contains(fullCommandLine, "LOCAL")) {
        StartLocalRun();
    } else {
        s.CommandLine = Trim(s.CommandLine);
        if (s.CommandLine.empty()) ReportMissingConfiguration();
        ReadConfiguration();
        ReadSelectedDropFile();
        s.DropFileSaysAnsi = s.AnsiGraphics == -1 || s.AnsiDetected == -1;
    }

    if (s.FirstName.empty()) {
        const size_t space = s.UserName.find(' ');
        if (space != std::string::npos) s.FirstName = s.UserName.substr(0, space);
    }
    s.LocalMode = s.ConnectBaud == "LOCAL" ? 1 : 0;
    ShowStatusLine();
    if (s.LocalMode == 1) return;
    OpenCallerLine();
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
    if (AwaitCursorAnswer(kCursorAnswerWaitMs).answered) {
        s.AnsiDetected = -1;
        ComPurgeInput();
        return;
    }
    if (s.DropFileSaysAnsi) s.AnsiDetected = -1;
    if (s.AnsiDetected != -1) RefusePlainTerminal();
}

CursorAnswer AwaitCursorAnswer(int64_t waitMs) {
    CursorAnswer answer;
    Clock& clock = TheClock();
    const int64_t deadline = clock.MonotonicMs() + waitMs;
    for (;;) {
        while (ComCharReady()) {
            if (answer.Take(static_cast<char>(ComReadChar()))) return answer;
        }
        DeliverCarrierLostEvent();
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
