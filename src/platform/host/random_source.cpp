// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace kestrel {

bool SystemRandomSource::Fill(uint8_t* bytes, size_t count, std::string& why) {
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace kestrel
