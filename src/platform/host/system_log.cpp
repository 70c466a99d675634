// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/system_log.h"

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrel {

namespace {

// User programs log as LOG_USER (1); the door's entries are errors (3).
constexpr int kPriority = 1 * 8 + 3;

// The month in English whatever the locale: the logger parses it.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string SyslogEntry(std::string_view line, std::time_t when, int pid) {
    std::tm local{};
    localtime_r(&when, &local);
    char head[64];
    std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d %s[%d]: ", kPriority, kMonths[local.tm_mon % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, Syslog::kIdent, pid);
    return head + std::string(line);
}

Syslog::~Syslog() {
    if (fd_ >= 0) close(fd_);
}

bool Syslog::Connect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path) return false;
    socketPath_.copy(address.sun_path, socketPath_.size());
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool Syslog::Send(const std::string& entry) {
    for (;;) {
        if (send(fd_, entry.data(), entry.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

void Syslog::Write(std::string_view line) {
    const std::string entry = SyslogEntry(line, std::time(nullptr), static_cast<int>(getpid()));
    if (fd_ < 0 && !Connect()) return;
    if (Send(entry)) return;
    // A logger that was restarted has a new socket: one more try on it. A
    // full queue (EAGAIN) loses the entry.
    if ((errno == ECONNREFUSED || errno == ENOTCONN) && Connect()) (void)Send(entry);
}

}  // namespace kestrel
