// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/system_log.h"

#include <string>
#include <syslog.h>

namespace kestrel {

Syslog::~Syslog() {
    if (opened_) closelog();
}

void Syslog::Write(std::string_view line) {
    if (!opened_) {
        // The process id tells the nodes apart; user programs log as LOG_USER.
        openlog(kIdent, LOG_PID, LOG_USER);
        opened_ = true;
    }
    const std::string text(line);
    syslog(LOG_ERR, "%s", text.c_str());
}

}  // namespace kestrel
