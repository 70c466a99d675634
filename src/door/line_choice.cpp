#include "door/line_choice.h"

#include <cstdlib>

#include "door/session_end.h"
#include "door/session_state.h"
#include "door/text.h"
#include "platform/caller_line.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// The error log's line number for a caller's line that cannot be used.
constexpr int kLineStage = 90;

// Says what is wrong in the error log, then ends as every run-time failure does.
[[noreturn]] void EndForBadLine(const std::string& why) {
    AppendToFile("PORTCO.ERR", "Kestrel Golf: caller's line: " + why + "\r\n");
    ReportFatalError(ErrorCode::DeviceUnavailable, kLineStage);
}

// A setting from the command line, else the environment.
std::optional<std::string> Setting(std::string_view word, const std::string& environmentName) {
    if (auto value = CommandLineSetting(CurrentPlatform().commandLine, word)) return value;
    const std::string value = GetEnvironment(environmentName);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<int> DescriptorNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return std::atoi(text.c_str());
}

void ChooseBase(CallerLineStack& stack) {
    SessionState& s = Session();
    LineBase base = LineBase::Kit;
    int fd = -1;
    std::string source;
    if (const auto socket = Setting("SOCKET", "KESTREL_SOCKET")) {
        const auto number = DescriptorNumber(*socket);
        if (!number) EndForBadLine("\"" + *socket + "\" (SOCKET or KESTREL_SOCKET) is not a descriptor number");
        base = LineBase::Socket;
        fd = *number;
        source = "SOCKET or KESTREL_SOCKET";
    } else if (s.UseFossil != 1 && (s.CommType == 1 || s.CommType == 2)) {
        // With FD the caller is on standard I/O, whatever the drop file says.
        base = s.CommType == 2 ? LineBase::Socket : LineBase::SerialDescriptor;
        fd = s.CommHandle;
        source = "DOOR32.SYS line 2";
    }
    if (base == LineBase::Kit) return;
    std::string why;
    if (!stack.UseDescriptor(base, fd, why)) EndForBadLine(why + " (" + source + ")");
    // A caller handed over is there, whatever the drop file's port says.
    s.LocalMode = 0;
}

void ChooseTelnet(CallerLineStack& stack) {
    const std::string wanted = GetEnvironment("KESTREL_TELNET");
    if (!wanted.empty() && wanted != "0" && wanted != "1") {
        EndForBadLine("KESTREL_TELNET is \"" + wanted + "\"; it takes 1 (on) or 0 (off)");
    }
    const bool socket = stack.Base() == LineBase::Socket;
    stack.SetTelnet(wanted == "1" || (socket && wanted != "0"));
}

void ChooseCharset(CallerLineStack& stack) {
    SessionState& s = Session();
    CharsetChoice choice = s.DropFileSaysUtf8 ? CharsetChoice::Utf8 : CharsetChoice::Cp437;
    if (const auto named = Setting("CHARSET", "KESTREL_CHARSET")) {
        const auto parsed = ParseCharsetChoice(*named);
        if (!parsed) EndForBadLine("the character set \"" + *named + "\" is none of cp437, utf8 and auto");
        choice = *parsed;
    }
    s.ProbeCharset = choice == CharsetChoice::Auto;
    stack.SetCharset(choice == CharsetChoice::Utf8 ? Charset::Utf8 : Charset::Cp437);
}

}  // namespace

std::optional<std::string> CommandLineSetting(std::string_view commandLine, std::string_view key) {
    const std::string wanted = ToUpper(key) + "=";
    size_t from = 0;
    while (from < commandLine.size()) {
        const size_t end = std::min(commandLine.find(' ', from), commandLine.size());
        const std::string_view word = commandLine.substr(from, end - from);
        if (ToUpper(word.substr(0, std::min(word.size(), wanted.size()))) == wanted) {
            return std::string(word.substr(wanted.size()));
        }
        from = end + 1;
    }
    return std::nullopt;
}

std::optional<CharsetChoice> ParseCharsetChoice(std::string_view text) {
    const std::string name = ToUpper(Trim(text));
    if (name == "CP437") return CharsetChoice::Cp437;
    if (name == "UTF8" || name == "UTF-8") return CharsetChoice::Utf8;
    if (name == "AUTO") return CharsetChoice::Auto;
    return std::nullopt;
}

void ChooseCallerLine() {
    CallerLineStack* stack = CurrentPlatform().lineStack;
    if (!stack) return;
    ChooseBase(*stack);
    ChooseTelnet(*stack);
    ChooseCharset(*stack);
}

}  // namespace kestrel
