// SPDX-License-Identifier: GPL-2.0-or-later
// What the static floor programs share: reading the bytes they send, writing
// them whole, and opening the caller's line they are given.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kestrel::bench {

inline std::string ReadBytes(const char* path) {
    std::string bytes;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[65536];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

inline bool WriteBytes(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The line named by the arguments at argv[at]: "--fd N" (an inherited
// descriptor), "-" (standard input, or -1 for the output end), or a device
// opened and made raw. -1 when there is none.
inline int OpenFloorLine(int argc, char** argv, int at, bool output) {
    if (at >= argc) return -1;
    if (std::strcmp(argv[at], "--fd") == 0) return at + 1 < argc ? std::atoi(argv[at + 1]) : -1;
    int fd = output ? 1 : 0;
    if (std::strcmp(argv[at], "-") != 0) {
        fd = open(argv[at], O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return -1;
    }
    termios raw{};
    if (tcgetattr(fd, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

}  // namespace kestrel::bench
