// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/environment.h"

#include <cstdlib>

namespace kestrel {

std::string GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

}  // namespace kestrel
