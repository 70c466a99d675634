// SPDX-License-Identifier: GPL-2.0-or-later
// The system log on Linux: syslog(3) under the name "kestrel-golf", which
// journald and rsyslog keep.
#pragma once

#include "platform/platform.h"

namespace kestrel {

class Syslog final : public SystemLog {
public:
    static constexpr const char* kIdent = "kestrel-golf";
    ~Syslog() override;
    // Opens the log at the first entry; each entry goes at error priority.
    void Write(std::string_view line) override;

private:
    bool opened_ = false;
};

}  // namespace kestrel
