// SPDX-License-Identifier: GPL-2.0-or-later
// A system logger's socket (as /dev/log) that the test holds and reads when
// it likes, or never: its queue can be filled so that it takes no more.
#pragma once

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kestrel::testing {

class FakeLogger {
public:
    explicit FakeLogger(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        address_.sun_family = AF_UNIX;
        path.copy(address_.sun_path, sizeof address_.sun_path - 1);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
    }
    ~FakeLogger() { close(fd_); }
    FakeLogger(const FakeLogger&) = delete;
    FakeLogger& operator=(const FakeLogger&) = delete;
    bool Bound() const { return bound_; }
    // Sends entries ("x") of its own until the queue takes no more; true
    // when it is full.
    bool Fill() const {
        const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bool full = false;
        if (connect(sender, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0) {
            for (int i = 0; i < 100000 && !full; ++i) full = send(sender, "x", 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
        }
        close(sender);
        return full;
    }
    // Every entry that waits, in order.
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        char buffer[2048];
        for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) entries.emplace_back(buffer, n);
        return entries;
    }

private:
    int fd_ = -1;
    sockaddr_un address_{};
    bool bound_ = false;
};

}  // namespace kestrel::testing
