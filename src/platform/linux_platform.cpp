// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux_platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line/line_stack.h"
#include "platform/line/inherited_line.h"
#include "platform/shell/linux_shell.h"
#include "platform/wait/poll_waiter.h"
#include "platform/line/serial_kit.h"
#include "platform/host/signals.h"
#include "platform/host/system_log.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminal_renderer.h"

namespace kestrel {

namespace {

// Where the sysop's screen and keyboard are.
struct ConsoleTerminal {
    int in = -1;
    int out = -1;
    bool opened = false;       // the door opened it and closes it
    bool controlling = false;  // the door's controlling terminal
    std::string refused;       // the device named and not used, and why
    std::string refusal;
};

bool SameDevice(int a, int b) {
    struct stat first {
    }, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) &&
           first.st_rdev == second.st_rdev;
}

// Whether a terminal is the caller's connection on standard input/output:
// the same device, or (as /dev/tty) the controlling terminal that standard
// input or output is.
bool IsCallersTerminal(int fd) {
    if (SameDevice(fd, 0) || SameDevice(fd, 1)) return true;
    const bool controlling = tcgetsid(fd) != -1;
    return controlling && (tcgetsid(0) != -1 || tcgetsid(1) != -1);
}

ConsoleTerminal FindConsoleTerminal(bool fossil) {
    ConsoleTerminal terminal;
    if (fossil) {
        // Standard input and output belong to the caller here.
        const std::string path = GetEnvironment("KESTREL_CONSOLE");
        if (path.empty()) return terminal;
        // Opened without waiting: a FIFO there would hold the open until
        // someone opened its other end. Only a terminal is kept.
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        const auto refuse = [&](std::string why) {
            if (fd >= 0) close(fd);
            terminal.refused = path;
            terminal.refusal = std::move(why);
            return terminal;
        };
        if (fd < 0) return refuse(std::strerror(errno));
        if (!isatty(fd)) return refuse("it is not a terminal");
        if (IsCallersTerminal(fd)) return refuse("it is the caller's own terminal");
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        terminal.in = terminal.out = fd;
        terminal.opened = true;
        return terminal;
    }
    if (isatty(0) && isatty(1)) {
        terminal.in = 0;
        terminal.out = 1;
        terminal.controlling = true;
    }
    return terminal;
}

bool SameOpenFile(int a, int b) {
    struct stat first {
    }, second{};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Standard error. With the caller on standard I/O it may be the caller's connection, which
// never gets the sysop's text; when it is the sysop's terminal, the text
// waits until the terminal is given back so that the screen drawing does
// not cover it.
class StandardErrorOutput final : public ErrorOutput {
public:
    StandardErrorOutput(bool fossil, int consoleFd) {
        if (fossil && (SameOpenFile(2, 0) || SameOpenFile(2, 1) || SameDevice(2, 0) || SameDevice(2, 1))) {
            usable_ = false;
        }
        held_ = consoleFd >= 0 && (SameDevice(2, consoleFd) || SameOpenFile(2, consoleFd));
        // A terminal may stop taking output: the text is then given up
        // rather than the door held (a log file or pipe is written as ever).
        if (usable_) terminalTwin_ = OpenNonBlockingTwin(2);
    }
    ~StandardErrorOutput() override {
        if (terminalTwin_ >= 0) close(terminalTwin_);
    }
    StandardErrorOutput(const StandardErrorOutput&) = delete;
    StandardErrorOutput& operator=(const StandardErrorOutput&) = delete;
    void Write(std::string_view text) override {
        if (!usable_) return;
        if (held_) {
            pending_ += text;
            return;
        }
        WriteOut(text);
    }
    // Writes what was held back; later text goes out at once.
    void Release() {
        held_ = false;
        WriteOut(pending_);
        pending_.clear();
    }

private:
    void WriteOut(std::string_view text) {
        if (terminalTwin_ >= 0) {
            // Once it stalled, later text waits for it no more.
            if (WriteWithin(terminalTwin_, text, stallLimitMs_) == TerminalWrite::Stalled) stallLimitMs_ = 0;
            return;
        }
        while (!text.empty()) {
            const ssize_t n = write(2, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            text.remove_prefix(static_cast<size_t>(n));
        }
    }
    bool usable_ = true;
    bool held_ = false;
    int terminalTwin_ = -1;
    int64_t stallLimitMs_ = TerminalRenderer::kStallLimitMs;
    std::string pending_;
};

// Which of standard input, output and error were open when the door started.
// A closed one gets /dev/null in its place before the door opens anything,
// or the first pipe or file it opened would take that number: a signal pipe
// on descriptor 0 would be a caller on standard I/O who never types, a caller's
// device on descriptor 2 would receive the error messages.
struct StandardDescriptors {
    bool open[3] = {true, true, true};
};

StandardDescriptors ClaimStandardDescriptors() {
    StandardDescriptors found;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        found.open[fd] = false;
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    return found;
}

class RealPlatform final : public LinuxPlatform {
public:
    RealPlatform(const CommandLine& commandLine, const StandardDescriptors& standard)
        : terminal_(FindConsoleTerminal(commandLine.fossil)), errors_(commandLine.fossil, terminal_.out),
          line_(standard.open[0] ? 0 : -1, standard.open[1] ? 1 : -1) {
        if (terminal_.out >= 0) {
            auto renderer =
                std::make_unique<TerminalRenderer>(terminal_.out, TerminalCaps::FromTerminfo(terminal_.out));
            renderer_ = renderer.get();
            console_ = std::make_unique<LocalConsole>(std::move(renderer));
            terminalKeyboard_ = std::make_unique<TerminalKeyboard>(terminal_.in, clock_);
            keyboard_ = terminalKeyboard_.get();
        } else {
            console_ = std::make_unique<LocalConsole>();
            keyboard_ = &noKeyboard_;
        }
        waiter_ = std::make_unique<PollWaiter>(console_.get(), keyboard_, &lineStack_);
        shell_ =
            std::make_unique<LinuxShell>(terminal_.in, terminal_.controlling, keyboard_, console_.get(), &lineStack_);

        services_.clock = &clock_;
        services_.console = console_.get();
        services_.keyboard = keyboard_;
        services_.line = &lineStack_;
        services_.lineStack = &lineStack_;
        services_.shell = shell_.get();
        services_.waiter = waiter_.get();
        services_.errors = &errors_;
        services_.systemLog = &systemLog_;
        services_.random = &random_;
        services_.commandLine = commandLine;
        services_.refusedConsole = terminal_.refused;
        services_.consoleRefusal = terminal_.refusal;
    }

    ~RealPlatform() override {
        Restore();
        if (terminal_.opened) close(terminal_.in);
    }

    Platform& Services() override { return services_; }

    void Restore() override {
        if (restored_) return;
        restored_ = true;
        lineStack_.ComClose();
        line_.Release();
        if (renderer_) {
            console_->Present();
            renderer_->Finish();
        }
        if (terminalKeyboard_) terminalKeyboard_->Restore();
        errors_.Release();
    }

private:
    ConsoleTerminal terminal_;
    StandardErrorOutput errors_;
    Syslog systemLog_;
    SystemClock clock_;
    SystemRandomSource random_;
    TerminalRenderer* renderer_ = nullptr;
    std::unique_ptr<LocalConsole> console_;
    std::unique_ptr<TerminalKeyboard> terminalKeyboard_;
    NoKeyboard noKeyboard_;
    Keyboard* keyboard_ = nullptr;
    LinuxSerialKit line_;
    CallerLineStack lineStack_{line_, OpenInheritedLine};
    std::unique_ptr<PollWaiter> waiter_;
    std::unique_ptr<LinuxShell> shell_;
    Platform services_;
    bool restored_ = false;
};

}  // namespace

std::unique_ptr<LinuxPlatform> LinuxPlatform::Create(const CommandLine& commandLine) {
    const StandardDescriptors standard = ClaimStandardDescriptors();
    InstallSignalHandlers();
    InstallCrashHandlers();
    return std::make_unique<RealPlatform>(commandLine, standard);
}

}  // namespace kestrel
