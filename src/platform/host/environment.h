// SPDX-License-Identifier: GPL-2.0-or-later
// The door's environment variables.
#pragma once

#include <string>

namespace kestrel {

// An environment variable, or "" when it is not set.
std::string GetEnvironment(const std::string& name);

}  // namespace kestrel
