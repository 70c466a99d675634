// SPDX-License-Identifier: GPL-2.0-or-later
// The system log on Linux: entries under the name "kestrel-golf" sent to the
// logger's socket (/dev/log) as syslog(3) sends them, which journald and
// rsyslog keep. Never waits: a logger that takes no more loses the entry,
// where syslog(3) would hold the door deaf to its signals.
#pragma once

#include <ctime>
#include <string>
#include <utility>

#include <string_view>

namespace kestrel {

// The system log (syslog, the journal): where a Linux sysop looks when the
// BBS in front records no more than the door's exit status.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    // One entry, an error of the door's.
    virtual void Write(std::string_view line) = 0;
};

class Syslog final : public SystemLog {
public:
    static constexpr const char* kIdent = "kestrel-golf";
    static constexpr const char* kSocketPath = "/dev/log";
    explicit Syslog(std::string socketPath = kSocketPath) : socketPath_(std::move(socketPath)) {}
    ~Syslog() override;
    Syslog(const Syslog&) = delete;
    Syslog& operator=(const Syslog&) = delete;
    // One entry at error priority of the user facility; dropped when the
    // logger is missing or its queue is full.
    void Write(std::string_view line) override;

private:
    bool Connect();
    bool Send(const std::string& entry);
    std::string socketPath_;
    int fd_ = -1;
};

// The entry as the logger's socket takes it: "<11>Jan  4 08:35:49
// kestrel-golf[1234]: line" (RFC 3164, the local time in the C locale).
std::string SyslogEntry(std::string_view line, std::time_t when, int pid);

}  // namespace kestrel
