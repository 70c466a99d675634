// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for the echo latency: the least a program can do to echo a
// caller's keys. It blocks in poll() on the line and writes back whatever
// it reads. Usage: echo_floor_tool DEVICE, or echo_floor_tool --fd N for a
// line it inherits as descriptor N (a connected socket).
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int fd = -1;
    if (std::strcmp(argv[1], "--fd") == 0) {
        if (argc < 3) return 2;
        fd = std::atoi(argv[2]);
    } else {
        fd = open(argv[1], O_RDWR | O_NOCTTY);
        if (fd < 0) return 1;
        termios raw{};
        tcgetattr(fd, &raw);
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
    char bytes[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;  // a signal
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) return 0;  // the caller hung up
        if (write(fd, bytes, static_cast<size_t>(n)) != n) return 0;
    }
}
