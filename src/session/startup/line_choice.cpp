// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/startup/line_choice.h"

#include <cstdlib>

#include "core/fatal_error.h"
#include "core/session_state.h"
#include "core/text.h"
#include "platform/line/line_stack.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Ends as every run-time failure does, with what is wrong on the console
// and in the error log.
[[noreturn]] void EndForBadLine(const std::string& what, const std::string& reason) {
    ReportFatalError(ErrorCode::DeviceUnavailable, ErrorPlace::CallerLine, FaultDetail{"using", what, reason});
}

// A setting from the command line, else the environment.
std::optional<std::string> Setting(const std::string& fromCommandLine, const std::string& environmentName) {
    if (!fromCommandLine.empty()) return fromCommandLine;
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

void ChooseBase(CallerLineStack& stack, const LineSettings& commandLine) {
    SessionState& s = Session();
    LineBase base = LineBase::Kit;
    int fd = -1;
    std::string source;
    if (const auto socket = Setting(commandLine.socket, "KESTREL_SOCKET")) {
        const auto number = DescriptorNumber(*socket);
        if (!number) EndForBadLine("the socket setting " + *socket, "not a descriptor number");
        base = LineBase::Socket;
        fd = *number;
        source = "SOCKET= or KESTREL_SOCKET";
    } else if (s.UseFossil != 1 && (s.Caller.CommType == 1 || s.Caller.CommType == 2)) {
        // With FD the caller is on standard I/O, whatever the drop file says.
        base = s.Caller.CommType == 2 ? LineBase::Socket : LineBase::SerialDescriptor;
        fd = s.Caller.CommHandle;
        source = "DOOR32.SYS line 2";
    }
    if (base == LineBase::Kit) return;
    std::string why;
    if (!stack.UseDescriptor(base, fd, why)) {
        EndForBadLine("descriptor " + std::to_string(fd) + " (" + source + ") as the caller's line", why);
    }
    // A caller handed over is there, whatever the drop file's port says.
    s.Caller.LocalMode = 0;
}

void ChooseTelnet(CallerLineStack& stack) {
    const std::string wanted = GetEnvironment("KESTREL_TELNET");
    if (!wanted.empty() && wanted != "0" && wanted != "1") {
        EndForBadLine("the setting KESTREL_TELNET=" + wanted, "it takes 1 (on) or 0 (off)");
    }
    const bool socket = stack.Base() == LineBase::Socket;
    stack.SetTelnet(wanted == "1" || (socket && wanted != "0"));
}

void ChooseCharset(CallerLineStack& stack, const LineSettings& commandLine) {
    SessionState& s = Session();
    CharsetChoice choice = s.Caller.DropFileSaysUtf8 ? CharsetChoice::Utf8 : CharsetChoice::Cp437;
    if (const auto named = Setting(commandLine.charset, "KESTREL_CHARSET")) {
        const auto parsed = ParseCharsetChoice(*named);
        if (!parsed) EndForBadLine("the character set " + *named, "it is none of cp437, utf8 and auto");
        choice = *parsed;
    }
    s.ProbeCharset = choice == CharsetChoice::Auto;
    stack.SetCharset(choice == CharsetChoice::Utf8 ? Charset::Utf8 : Charset::Cp437);
}

}  // namespace

std::optional<CharsetChoice> ParseCharsetChoice(std::string_view text) {
    const std::string name = ToUpper(Trim(text));
    if (name == "CP437") return CharsetChoice::Cp437;
    if (name == "UTF8" || name == "UTF-8") return CharsetChoice::Utf8;
    if (name == "AUTO") return CharsetChoice::Auto;
    return std::nullopt;
}

void ChooseCallerLine(const LineSettings& commandLine) {
    CallerLineStack* stack = CurrentPlatform().lineStack;
    if (!stack) return;
    ChooseBase(*stack, commandLine);
    ChooseTelnet(*stack);
    ChooseCharset(*stack, commandLine);
}

}  // namespace kestrel
