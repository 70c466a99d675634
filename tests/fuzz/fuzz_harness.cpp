// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/comport.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "session/startup/startup.h"
#include "session/ending/carrier_loss.h"
#include "platform/platform.h"
#include "run_state.h"

namespace kestrel::fuzz {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Broken(const std::string& what) {
    std::fprintf(stderr, "drop-file fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// A wall clock fixed at one afternoon; it moves only when the door waits.
class FixedClock final : public Clock {
public:
    LocalTime Now() override {
        const int64_t seconds = (13 * 3600 + 5 * 60 + 9) + elapsedMs_ / 1000;
        LocalTime t;
        t.year = 1993;
        t.month = 12;
        t.day = 21;
        t.hour = static_cast<int>(seconds / 3600 % 24);
        t.minute = static_cast<int>(seconds / 60 % 60);
        t.second = static_cast<int>(seconds % 60);
        t.millisecond = static_cast<int>(elapsedMs_ % 1000);
        return t;
    }
    int64_t MonotonicMs() override { return 1'000'000 + elapsedMs_; }
    void Advance(int64_t ms) { elapsedMs_ += ms; }
    void Reset() { elapsedMs_ = 0; }
    int64_t Elapsed() const { return elapsedMs_; }

private:
    int64_t elapsedMs_ = 0;
};

// Every wait passes at once on the fixed clock. A wait without end, or an
// hour of waiting, is a hang.
class ClockWaiter final : public Waiter {
public:
    explicit ClockWaiter(FixedClock& clock) : clock_(clock) {}
    void Wait(int timeoutMs, bool, bool) override {
        if (timeoutMs < 0) Broken("the door waited without a time limit");
        clock_.Advance(timeoutMs > 0 ? timeoutMs : 1);
        if (clock_.Elapsed() > 3'600'000) Broken("the door waited for more than an hour");
    }

private:
    FixedClock& clock_;
};

struct Host {
    FixedClock clock;
    LocalConsole console;
    NoKeyboard keyboard;
    NoLine line;
    NoShell shell;
    ClockWaiter waiter{clock};
    Platform services;

    Host() {
        services.clock = &clock;
        services.console = &console;
        services.keyboard = &keyboard;
        services.line = &line;
        services.shell = &shell;
        services.waiter = &waiter;
        services.commandLine.configurationPath = "KESTRL.CFG";
    }
};

// A fresh directory in memory where the machine lets this user write
// there, else in the temporary directory (TMPDIR, else /tmp).
fs::path MakeScratchRoot() {
    std::error_code unset;
    const fs::path temporary = fs::temp_directory_path(unset);
    std::string tried;
    for (const fs::path& base : {fs::path("/dev/shm"), temporary, fs::path("/tmp")}) {
        if (base.empty()) continue;
        std::string pattern = (base / "kestrel-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data())) return pattern;
        tried += " " + base.string();
    }
    Broken("no scratch directory in any of" + tried);
}

// The scratch directory: <root>/work is the door's current directory, and
// <root> must never hold anything else.
struct Sandbox {
    fs::path root;
    fs::path work;

    Sandbox() {
        root = MakeScratchRoot();
        work = root / "work";
        fs::create_directory(work);
        fs::current_path(work);
        // The user file is named by PCBOARD.DAT unless PCBDAT says otherwise.
        unsetenv("PCBDAT");
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::current_path("/", ignored);
        fs::remove_all(root, ignored);
    }

    void Clear() const {
        for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
    }

    void Put(const Files& files) const {
        for (const auto& [name, contents] : files) {
            std::ofstream out(work / name, std::ios::binary);
            out << contents;
        }
    }

    Files Snapshot() const {
        Files files;
        for (const auto& entry : fs::directory_iterator(work)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file()) Broken("the door made a directory or special file: " + name);
            // The node's lock file, empty, stays for the next door of the node.
            if (name.starts_with("NODE") && name.ends_with(".lck") && entry.file_size() == 0) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            files[name] = buffer.str();
        }
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.path() != work) Broken("the door wrote outside its directory: " + entry.path().string());
        }
        return files;
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

Sandbox& TheSandbox() {
    static Sandbox sandbox;
    return sandbox;
}

// A fresh session on the fixed clock, as when the BBS starts the door.
void FreshSession() {
    TheHost().clock.Reset();
    ResetRunState(TheHost().services);
}

// The exit status when the step ended the session, -1 when it returned.
template <typename Step>
int Run(Step step) {
    try {
        step();
    } catch (const SessionEnded& ended) {
        return ended.exitStatus;
    }
    return -1;
}

std::string Describe(const Files& expected, const Files& actual) {
    for (const auto& [name, contents] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) return name + " is gone";
        if (found->second == contents) continue;
        size_t at = 0;
        while (at < contents.size() && at < found->second.size() && contents[at] == found->second[at]) ++at;
        return name + " differs from byte " + std::to_string(at) + " (" + std::to_string(contents.size()) +
               " bytes before, " + std::to_string(found->second.size()) + " after)";
    }
    for (const auto& [name, contents] : actual) {
        if (!expected.count(name)) return name + " appeared";
    }
    return "no difference";
}

void ExpectSame(const Files& expected, const Files& actual, const std::string& when) {
    if (expected != actual) Broken(when + ": " + Describe(expected, actual));
}

constexpr const char* kErrorLog = "PORTCO.ERR";

Files Normalised(const DropSession& session, Files files) {
    if (session.normalise) {
        for (auto& [name, contents] : files) contents = session.normalise(name, contents);
    }
    return files;
}

// A refused session: the error log may have appeared, with one line;
// everything else is as it was.
void ExpectUntouched(const Files& before, Files after, const std::string& when) {
    const auto log = after.find(kErrorLog);
    if (log != after.end()) {
        const std::string& text = log->second;
        // One error line, perhaps followed by the line that says what failed.
        const size_t firstEnd = text.find("\r\n");
        const std::string rest = firstEnd == std::string::npos ? "" : text.substr(firstEnd + 2);
        const bool detailOk = rest.empty() ||
                              (rest.rfind("Kestrel Golf: ", 0) == 0 && rest.find("\r\n") == rest.size() - 2);
        if (text.rfind("Portico: ERROR # ", 0) != 0 || firstEnd == std::string::npos || !detailOk) {
            Broken(when + ": the error log does not hold one error line");
        }
        after.erase(log);
    }
    ExpectSame(before, after, when);
}

}  // namespace

std::vector<std::string> SplitParts(std::string_view data, size_t maxParts) {
    std::vector<std::string> parts;
    constexpr std::string_view kSeparator = "@@@@";
    while (parts.size() + 1 < maxParts) {
        const size_t at = data.find(kSeparator);
        if (at == std::string_view::npos) break;
        parts.emplace_back(data.substr(0, at));
        data.remove_prefix(at + kSeparator.size());
    }
    parts.emplace_back(data);
    return parts;
}

void RunDropSession(const DropSession& session) {
    // KESTREL_FUZZ_VERBOSE=1 tells how each input ended (for looking over a corpus).
    static const bool verbose = std::getenv("KESTREL_FUZZ_VERBOSE") != nullptr;
    const auto tell = [&](const char* outcome) {
        if (verbose) std::fprintf(stderr, "  %s: %s\n", session.dropFile.c_str(), outcome);
    };
    Sandbox& sandbox = TheSandbox();
    sandbox.Clear();
    Files before = session.files;
    before["KESTRL.CFG"] = session.dropFile + "\r\nFuzz BBS\r\nSam\r\nMarlowe\r\n" + session.configurationRest;
    sandbox.Put(before);

    FreshSession();
    if (Run([] { StartSession(HandleCarrierLoss); }) != -1) {
        const Files after = sandbox.Snapshot();
        tell(after.count(kErrorLog) ? "refused by the reader, error logged" : "refused by the reader");
        ExpectUntouched(before, after, "a refused drop file");
        return;
    }
    Session().Caller.SecurityLevel += session.securityChange;
    if (Run([] { EndSession("N"); }) == -1) Broken("EndSession returned");
    const Files written = sandbox.Snapshot();
    if (written.count(kErrorLog)) {
        tell("refused by the writer");
        ExpectUntouched(before, written, "a refused write-back");
        return;
    }
    for (const auto& [name, contents] : written) {
        if (!before.count(name)) Broken("the write-back left " + name + " behind");
    }

    // What the door wrote reads back and is written again the same. A value
    // that the formats convert one way only (a locked speed of "LOCAL" that
    // goes back as "0", read back as the connect speed) may change once more;
    // after that the files must stay as they are.
    const auto again = [&](const Files& previous) {
        FreshSession();
        if (Run([] { StartSession(HandleCarrierLoss); }) != -1) {
            Broken("the written drop file does not read back: " + Describe(previous, sandbox.Snapshot()));
        }
        if (Run([] { EndSession("N"); }) == -1) Broken("EndSession returned");
        return Normalised(session, sandbox.Snapshot());
    };
    const Files second = again(Normalised(session, written));
    if (second != Normalised(session, written)) {
        const Files third = again(second);
        ExpectSame(second, third, "a third session wrote a different file");
    }
    tell(written == before ? "read, nothing changed" : "read and written back");
}

}  // namespace kestrel::fuzz
