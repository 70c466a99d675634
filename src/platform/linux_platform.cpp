#include "platform/linux_platform.h"

#include "platform/signals.h"

namespace kestrel {

namespace {

// Placeholder until the real terminal and line land: headless console, no
// keyboard, no line.
class NullLine final : public SerialPort {
public:
    void ComOpen(int, int16_t&, int, int, int32_t, int, int) override {}
    void ComClose() override {}
    void ComPurgeInput() override {}
    int ComCharReady() override { return 0; }
    int ComReadChar() override { return 0; }
    int ComCarrierLost() override { return 1; }
    bool ComSend(std::string_view) override { return false; }
    int Fd() const override { return -1; }
};

class SleepWaiter final : public Waiter {
public:
    void Wait(int, bool, bool) override {}
};

class PlaceholderPlatform final : public LinuxPlatform {
public:
    explicit PlaceholderPlatform(const std::string& commandLine) {
        services_.clock = &clock_;
        services_.console = &console_;
        services_.keyboard = &keyboard_;
        services_.line = &line_;
        services_.waiter = &waiter_;
        services_.commandLine = commandLine;
    }
    Platform& Services() override { return services_; }
    void Restore() override {}

private:
    SystemClock clock_;
    LocalConsole console_;
    NoKeyboard keyboard_;
    NullLine line_;
    SleepWaiter waiter_;
    Platform services_;
};

}  // namespace

std::unique_ptr<LinuxPlatform> LinuxPlatform::Create(const std::string& commandLine) {
    InstallSignalHandlers();
    return std::make_unique<PlaceholderPlatform>(commandLine);
}

}  // namespace kestrel
