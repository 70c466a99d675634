// SPDX-License-Identifier: GPL-2.0-or-later
// A TCP connection on 127.0.0.1 for the tests of the socket line: the
// door's end and the caller's end, both blocking.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrel::testing {

struct Loopback {
    int door = -1;
    int caller = -1;
    Loopback() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        caller = socket(AF_INET, SOCK_STREAM, 0);
        connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
        door = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~Loopback() {
        if (door >= 0) close(door);
        if (caller >= 0) close(caller);
    }
    void CloseCaller(bool reset) {
        if (reset) {
            const linger abort{1, 0};
            setsockopt(caller, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(caller);
        caller = -1;
    }
};

}  // namespace kestrel::testing
