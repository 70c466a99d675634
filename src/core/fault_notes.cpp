// SPDX-License-Identifier: GPL-2.0-or-later
// The notes for the sysop about a failure (fault_notes.h).
#include "core/fault_notes.h"

#include <set>

#include "core/text.h"
#include "platform/files/appends.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// The error log's last failure told on standard error.
std::string& ToldLogFailure() {
    static std::string told;
    return told;
}

// The entries the system log has had this run.
std::set<std::string>& SystemLogged() {
    static std::set<std::string> logged;
    return logged;
}

}  // namespace

void ForgetToldLogFailure() {
    ToldLogFailure().clear();
    SystemLogged().clear();
}

void TellSystemLogOnce(std::string_view line) {
    std::string entry(WithoutProgramName(line));
    if (SystemLogged().insert(entry).second) WriteSystemLog(entry);
}

FaultDetail FileFault(const FileFailure& failure) {
    return FaultDetail{failure.operation, failure.path, FailureReason(failure)};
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
    // Standard error may reach nobody (a BBS that gives the door's standard
    // error the caller's line keeps it off his screen).
    TellSystemLogOnce(shown);
    const FileResult logged = AppendToFile(kErrorLogFile, shown + "\r\n", Links::Refuse);
    if (logged.Failed()) {
        // A log that cannot be written fails the same way for every notice:
        // told once, not after each of them.
        const std::string failure = FaultDetailLine(FileFault(logged.failure));
        if (failure != ToldLogFailure()) WriteStandardError(failure + "\n");
        ToldLogFailure() = failure;
        TellSystemLogOnce(failure);
    }
}

void LogFileProblem(const FaultDetail& detail, std::string_view consequence) {
    LogNotice(FaultDetailLine(detail) + "; " + EscapedExcerpt(consequence, 200));
}

namespace {

constexpr std::string_view kProgramPrefix = "Kestrel Golf: ";

}  // namespace

std::string_view WithoutProgramName(std::string_view line) {
    if (line.starts_with(kProgramPrefix)) line.remove_prefix(kProgramPrefix.size());
    return line;
}

}  // namespace kestrel
