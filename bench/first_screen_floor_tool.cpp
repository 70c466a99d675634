// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for the first screen: the least a program can do to show a
// caller the door's first screen. It sends the bytes the door sends up to
// its cursor-position query in one write, waits in poll() for the answer
// (up to its final "R"), sends the rest of the screen in one write, and
// then waits for the caller to hang up.
// Usage: first_screen_floor_tool BEFORE_FILE AFTER_FILE (--fd N | DEVICE | -)
// where "-" is the connection on standard input and output.
#include <poll.h>

#include <cstring>
#include <string>

#include "floor_support.h"

using namespace kestrel::bench;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string before = ReadBytes(argv[1]);
    const std::string after = ReadBytes(argv[2]);
    const int in = OpenFloorLine(argc, argv, 3, false);
    const int out = std::strcmp(argv[3], "-") == 0 ? 1 : in;
    if (in < 0) return 1;
    if (!WriteBytes(out, before.data(), before.size())) return 0;
    char bytes[256];
    for (bool answered = false; !answered;) {
        pollfd p{in, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;  // a signal
        const ssize_t n = read(in, bytes, sizeof bytes);
        if (n <= 0) return 0;  // the caller hung up
        answered = std::memchr(bytes, 'R', static_cast<size_t>(n)) != nullptr;
    }
    if (!WriteBytes(out, after.data(), after.size())) return 0;
    while (read(in, bytes, sizeof bytes) > 0) {
    }
    return 0;
}
