#include "door/startup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/comport.h"
#include "door/display.h"
#include "door/line_choice.h"
#include "door/node_claim.h"
#include "door/session_end.h"
#include "door/session_state.h"
#include "door/status_line.h"
#include "door/text.h"
#include "dropfiles/common.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/caller_line.h"
#include "platform/files.h"
#include "platform/platform.h"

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
    DisplayText("Sorry, this game needs an ANSI terminal. Please turn on ANSI and call again.", 15, 0, 0, 0, 0, 0,
                1);
    Pause(3);
    EndSession("Y");
}

[[noreturn]] void ReportUnknownDropFile() {
    ReportStartFailure("Kestrel Golf: the drop file " + Session().DropFilePath +
                       " (line 1 of the configuration file) is of no kind the door reads");
    LocalBell();
    WriteLocalLine("");
    WriteLocalLine("Configuration error!  You must specify the path to one of the following:");
    WriteLocalLine("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    WriteLocalLine("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS, or DOOR32.SYS.");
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

// The command line's blank-separated words as typed.
std::vector<std::string> CommandWords() {
    std::vector<std::string> words;
    const std::string& line = CurrentPlatform().commandLine;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The switches are whole words of the command line, in any case and in any
// place, so a path such as /usr/local/bbs/KESTRL.CFG selects nothing.
struct CommandSwitches {
    bool local = false;
    bool fossil = false;
    bool irqFromEnvironment = false;  // "%IRQ%", "/%IRQ%" or "*%IRQ%"
    std::string irqDigits;            // the two characters after "/" of "/n"
    std::string dropFile;             // DROPFILE=path, its case kept
    std::string node;                 // NODE=n
    LineSettings line;                // SOCKET=fd, CHARSET=set
};

// "NAME=value" when the word starts with the name (in any case).
bool TakeSetting(const std::string& word, std::string_view name, std::string& value) {
    if (word.size() <= name.size() || ToUpper(word.substr(0, name.size())) != name) return false;
    value = word.substr(name.size());
    return true;
}

CommandSwitches ReadSwitches() {
    CommandSwitches found;
    for (const std::string& word : CommandWords()) {
        const std::string upper = ToUpper(word);
        if (upper == "LOCAL") found.local = true;
        if (upper == "FD") found.fossil = true;
        if (upper == "%IRQ%" || upper == "/%IRQ%" || upper == "*%IRQ%") found.irqFromEnvironment = true;
        if (upper.size() > 1 && upper[0] == '/' && AllDigits(upper.substr(1)) && found.irqDigits.empty()) {
            found.irqDigits = upper.substr(1, 2);
        }
        TakeSetting(word, "DROPFILE=", found.dropFile);
        TakeSetting(word, "NODE=", found.node);
        TakeSetting(word, "SOCKET=", found.line.socket);
        TakeSetting(word, "CHARSET=", found.line.charset);
    }
    return found;
}

bool IsMarkerNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The value for %NAME%: NODE= from the command line for %NODE%, else the
// environment variable as the name is written, else in upper case (the
// four PCBoard and Wildcat! markers were always matched in upper case).
std::string MarkerValue(const std::string& name, const CommandSwitches& switches) {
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
DropFileSpelling SubstituteMarkers(std::string_view line, const CommandSwitches& switches) {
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

void ReadConfiguration(const CommandSwitches& switches) {
    SessionState& s = Session();
    auto file = OpenConfiguration(FirstWordAsTyped());
    s.ConfigurationFile = file;
    const std::string dropFileLine = NextConfigurationLine(*file);
    s.BbsName = NextConfigurationLine(*file);
    s.SysopFirstName = NextConfigurationLine(*file);
    s.SysopLastName = NextConfigurationLine(*file);

    const DropFileSpelling path =
        SubstituteMarkers(Trim(switches.dropFile.empty() ? dropFileLine : switches.dropFile), switches);
    s.DropFilePath = path.upperCased;
    PinSpelling(path.asSpelled);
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

namespace {

// A COM device that cannot be opened is the sysop's to mend (a wrong path, a
// missing permission), not a caller who hung up. Later, at an idle re-open,
// a port that is gone is the caller's line gone.
void ReportUnopenedPort() {
    const SerialPort::OpenFailure failure = ComOpenFailure();
    if (failure.errorNumber == 0) return;
    const FaultDetail detail{"opening COM" + std::to_string(Session().ComPort) + " at", failure.device,
                             std::strerror(failure.errorNumber)};
    ReportFatalError(DosErrorFromErrno(failure.errorNumber), 0, detail);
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
    ComMarkNotYetOpened();

    s.CommandLine = ToUpper(TrimLeft(CurrentPlatform().commandLine));
    const CommandSwitches switches = ReadSwitches();
    if (switches.irqFromEnvironment) {
        s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(GetEnvironment("IRQ")), -32768, 32767));
    } else if (!switches.irqDigits.empty()) {
        s.IrqNumber = static_cast<int16_t>(std::clamp<long>(NumericValue(switches.irqDigits), -32768, 32767));
    }
    if (switches.fossil) s.UseFossil = 1;
    const size_t blank = s.CommandLine.find(' ');
    if (blank != std::string::npos) s.CommandLine = s.CommandLine.substr(0, blank + 1);

    if (switches.local) {
        StartLocalRun();
    } else {
        s.CommandLine = Trim(s.CommandLine);
        if (s.CommandLine.empty()) ReportMissingConfiguration();
        ReadConfiguration(switches);
        ReadSelectedDropFile();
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
    if (!s.StartedLocal) ChooseCallerLine(switches.line);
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
