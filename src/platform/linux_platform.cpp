#include "platform/linux_platform.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux_shell.h"
#include "platform/poll_waiter.h"
#include "platform/serial_kit.h"
#include "platform/signals.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_renderer.h"

namespace kestrel {

namespace {

bool FossilMode(std::string commandLine) {
    std::transform(commandLine.begin(), commandLine.end(), commandLine.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return commandLine.find("FD") != std::string::npos;
}

// Where the sysop's screen and keyboard are.
struct ConsoleTerminal {
    int in = -1;
    int out = -1;
    bool opened = false;       // the door opened it and closes it
    bool controlling = false;  // the door's controlling terminal
};

bool SameDevice(int a, int b) {
    struct stat first {}, second {};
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
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return terminal;
        if (!isatty(fd) || IsCallersTerminal(fd)) {
            close(fd);
            return terminal;
        }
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

class RealPlatform final : public LinuxPlatform {
public:
    explicit RealPlatform(const std::string& commandLine) : terminal_(FindConsoleTerminal(FossilMode(commandLine))) {
        if (terminal_.out >= 0) {
            auto renderer = std::make_unique<TerminalRenderer>(terminal_.out, TerminalCaps::FromTerminfo(terminal_.out));
            renderer_ = renderer.get();
            console_ = std::make_unique<LocalConsole>(std::move(renderer));
            terminalKeyboard_ = std::make_unique<TerminalKeyboard>(terminal_.in, clock_);
            keyboard_ = terminalKeyboard_.get();
        } else {
            console_ = std::make_unique<LocalConsole>();
            keyboard_ = &noKeyboard_;
        }
        waiter_ = std::make_unique<PollWaiter>(console_.get(), keyboard_, &line_);
        shell_ = std::make_unique<LinuxShell>(terminal_.in, terminal_.controlling, keyboard_, console_.get());

        services_.clock = &clock_;
        services_.console = console_.get();
        services_.keyboard = keyboard_;
        services_.line = &line_;
        services_.shell = shell_.get();
        services_.waiter = waiter_.get();
        services_.commandLine = commandLine;
    }

    ~RealPlatform() override {
        Restore();
        if (terminal_.opened) close(terminal_.in);
    }

    Platform& Services() override { return services_; }

    void Restore() override {
        if (restored_) return;
        restored_ = true;
        line_.ComClose();
        if (renderer_) {
            console_->Present();
            renderer_->Finish();
        }
        if (terminalKeyboard_) terminalKeyboard_->Restore();
    }

private:
    ConsoleTerminal terminal_;
    SystemClock clock_;
    TerminalRenderer* renderer_ = nullptr;
    std::unique_ptr<LocalConsole> console_;
    std::unique_ptr<TerminalKeyboard> terminalKeyboard_;
    NoKeyboard noKeyboard_;
    Keyboard* keyboard_ = nullptr;
    LinuxSerialKit line_;
    std::unique_ptr<PollWaiter> waiter_;
    std::unique_ptr<LinuxShell> shell_;
    Platform services_;
    bool restored_ = false;
};

}  // namespace

std::unique_ptr<LinuxPlatform> LinuxPlatform::Create(const std::string& commandLine) {
    InstallSignalHandlers();
    InstallCrashHandlers();
    return std::make_unique<RealPlatform>(commandLine);
}

}  // namespace kestrel
