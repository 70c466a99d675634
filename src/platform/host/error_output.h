// SPDX-License-Identifier: GPL-2.0-or-later
// The door's standard error, behind an interface the platform installs.
#pragma once

#include <string_view>

namespace kestrel {

// The door's standard error: where a failure is told to whoever started the
// door (the BBS's log, a sysop's shell).
class ErrorOutput {
public:
    virtual ~ErrorOutput() = default;
    virtual void Write(std::string_view text) = 0;
};

// Writes to the door's standard error (nothing when there is none).
void WriteStandardError(std::string_view text);

}  // namespace kestrel
