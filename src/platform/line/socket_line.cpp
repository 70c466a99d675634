// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/socket_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/host/signals.h"
#include "platform/host/clock.h"

namespace kestrel {

namespace {

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

int64_t NowMs() { return SteadyMs(); }

// The peer is gone: it closed (recv 0), reset, or the socket failed.
bool PeerGone(ssize_t n) { return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR); }

// A screen goes out in one send at each wait, and the caller's next key
// answers it: Nagle's algorithm would only hold the next screen back until
// the caller's acknowledgement comes, up to the peer's delayed-ACK time.
// Only a TCP socket has the option; any other stream socket is left as it is.
void SendWithoutDelay(int fd) {
    int protocol = 0;
    socklen_t length = sizeof protocol;
    if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != IPPROTO_TCP) return;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

std::string SocketLine::Unusable(int fd) {
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return "not open";
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return "not a socket";
    if (type != SOCK_STREAM) return "not a stream socket";
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        return std::string("not a connected socket (") + std::strerror(errno) + ")";
    }
    return "";
}

void SocketLine::ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) {
    open_ = false;
    hungUp_ = false;
    heldBack_.Clear();
    received_.Clear();
    readiness_ = PollReadiness::Unknown;
    peerWatched_ = false;
    open_ = Unusable(fd_).empty();
    if (open_) SendWithoutDelay(fd_);
    if (Options.UseFossil) StatusOrIrq = open_ ? kFossilReady : 0;
}

size_t SocketLine::Fill() {
    if (!open_ || hungUp_) return 0;
    received_.ForgetIfAllTaken();
    if (readiness_ == PollReadiness::Quiet) return 0;  // the last poll found nothing
    char chunk[kReadBytes];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
        received_.Append(std::string_view(chunk, static_cast<size_t>(n)));
        readiness_ = ReadinessAfterRead(static_cast<size_t>(n), sizeof chunk);
        return static_cast<size_t>(n);
    }
    readiness_ = PollReadiness::Unknown;
    if (PeerGone(n)) hungUp_ = true;
    return 0;
}

void SocketLine::NotePolled(short revents, bool askedForData) {
    if (!open_) return;
    readiness_ = ReadinessFromPoll(revents, askedForData);
    if (revents & kGone) readiness_ = PollReadiness::Unknown;  // the next read tells how
    peerWatched_ = !(revents & kGone);
}

void SocketLine::ComPurgeInput() {
    received_.Clear();
    for (int i = 0; i < 64 && open_ && !hungUp_; ++i) {
        readiness_ = PollReadiness::Unknown;
        Fill();
        if (received_.Kept() == 0) break;
        received_.Clear();
    }
}

int SocketLine::ComCharReady() {
    if (!received_.Waiting()) Fill();
    return received_.Waiting() ? 1 : 0;
}

int SocketLine::ComReadChar() {
    if (!ComCharReady()) return 0;
    return received_.Take();
}

int SocketLine::ComCarrierLost() {
    // The caller sees everything sent so far before the door goes on without
    // a key; while keys still wait, their echoes keep gathering.
    if (!received_.Waiting()) ComFlush();
    if (!open_ || hungUp_) return 1;
    // The door's last blocking poll saw the connection up, with nothing to read.
    if (peerWatched_) return 0;
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & kGone)) {
        // What the caller sent before hanging up still counts as received.
        // Counted by what each read takes, not by what is kept: a read may
        // first forget bytes already handed up.
        do {
            readiness_ = PollReadiness::Unknown;
        } while (!hungUp_ && Fill() > 0);
        hungUp_ = true;
    }
    return hungUp_ ? 1 : 0;
}

bool SocketLine::WaitWritable() {
    const int64_t start = NowMs();
    for (;;) {
        const int64_t held = NowMs() - start;
        if (held >= stallLimitMs_) {
            hungUp_ = true;  // a caller who takes nothing for so long is gone
            return false;
        }
        pollfd p[2] = {{fd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
        const int timeout = static_cast<int>(std::min<int64_t>(1000, stallLimitMs_ - held));
        const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
        if (HangupSignalled()) return false;
        if (ready > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            hungUp_ = true;
            return false;
        }
        if (ready > 0 && (p[0].revents & POLLOUT)) return true;
    }
}

auto SocketLine::Writes() {
    return LineWrites{open_, hungUp_, [this](std::string_view all) { return SendOut(all); },
                      [this](std::string_view held) {
                          return send(fd_, held.data(), held.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
                      }};
}

bool SocketLine::ComSend(std::string_view bytes) { return heldBack_.SendOn(Writes(), bytes); }

bool SocketLine::ComFlush() { return heldBack_.FlushOn(Writes()); }

bool SocketLine::SendOut(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            if (HangupSignalled()) return false;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable()) return false;
        } else {
            hungUp_ = true;  // EPIPE, ECONNRESET: the caller is gone
            return false;
        }
    }
    return true;
}

}  // namespace kestrel
