// SPDX-License-Identifier: GPL-2.0-or-later
// Base lines on descriptors the BBS hands over: a connected socket, or an
// open serial line (used as the serial kit uses the connection on standard
// input and output: raw when it is a terminal, never closed by the door).
#pragma once

#include <memory>
#include <string>

#include "platform/line/line_stack.h"

namespace kestrel {

// The opener the Linux platform gives its CallerLineStack.
std::unique_ptr<CallerLine> OpenInheritedLine(LineBase base, int fd, std::string& why);

}  // namespace kestrel
