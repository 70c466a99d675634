// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/inherited_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line/serial_kit.h"
#include "platform/line/socket_line.h"

namespace kestrel {

namespace {

// The kit on one descriptor for both directions, always in its
// standard-I/O mode, whatever the door's FD switch says. A serial device
// with modem lines also loses the carrier when DCD drops; a pseudo-terminal
// has none.
class InheritedSerialLine final : public LineOver {
public:
    explicit InheritedSerialLine(int fd) : LineOver(kit_), fd_(fd), kit_(fd, fd) {}
    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override {
        int16_t answer = 0;
        kit_.ComOpen({.ComPort = Options.ComPort, .Handshake = Options.Handshake}, answer);
        if (Options.UseFossil) StatusOrIrq = answer;
    }
    int ComCarrierLost() override {
        if (kit_.ComCarrierLost()) return 1;
        int status = 0;
        const bool modemLines = isatty(fd_) && ioctl(fd_, TIOCMGET, &status) == 0;
        return modemLines && !(status & TIOCM_CAR) ? 1 : 0;
    }

private:
    int fd_;
    LinuxSerialKit kit_;
};

// A handed-over serial line must be a terminal: a plain file would take the
// door's output over its contents and hand the rest back as keys.
std::string SerialUnusable(int fd) {
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    if (flags < 0) return "not open";
    if ((flags & O_ACCMODE) != O_RDWR) return "not open for reading and writing";
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return NotASerialLine(errno);
    return "";
}

}  // namespace

std::unique_ptr<CallerLine> OpenInheritedLine(LineBase base, int fd, std::string& why) {
    why = base == LineBase::Socket ? SocketLine::Unusable(fd) : SerialUnusable(fd);
    if (!why.empty()) return nullptr;
    if (base == LineBase::Socket) return std::make_unique<SocketLine>(fd);
    return std::make_unique<InheritedSerialLine>(fd);
}

}  // namespace kestrel
