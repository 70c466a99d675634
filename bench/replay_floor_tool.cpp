// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for a door's answer to a flood of the caller's bytes: the least
// a program can do to send the caller what the door sent. It blocks in
// poll() on the line, reads what comes (256 bytes at a time, as the echo
// floor does), and for every byte read writes its share of the answer (the
// answer's size over the bytes it answers), one write for each read; once
// all the bytes it answers have come, the rest of the answer goes out, and
// the next flood starts the answer again.
// Usage: replay_floor_tool ANSWER_FILE BYTES_ANSWERED (--fd N | DEVICE)
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "floor_support.h"

using namespace kestrel::bench;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string answer = ReadBytes(argv[1]);
    const unsigned long long answered = std::max(1ULL, std::strtoull(argv[2], nullptr, 10));
    const int fd = OpenFloorLine(argc, argv, 3, false);
    if (fd < 0) return 1;
    unsigned long long received = 0;  // of this flood
    size_t sent = 0;                  // of the answer to it
    char bytes[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;  // a signal
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) return 0;  // the caller hung up
        received = std::min(answered, received + static_cast<unsigned long long>(n));
        const auto due = static_cast<size_t>(static_cast<unsigned long long>(answer.size()) * received / answered);
        if (!WriteBytes(fd, answer.data() + sent, due - sent)) return 0;
        sent = due;
        if (received == answered) received = sent = 0;
    }
}
