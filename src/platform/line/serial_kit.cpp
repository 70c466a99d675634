// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/line/serial_kit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/environment.h"
#include "platform/host/signals.h"

namespace kestrel {

namespace {

bool IsHangup(short revents) { return (revents & kPollHangup) != 0; }

bool AccessAllows(int fd, bool wantRead) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int mode = flags & O_ACCMODE;
    return mode == O_RDWR || mode == (wantRead ? O_RDONLY : O_WRONLY);
}

bool SameFile(int a, int b) {
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::string NotASerialLine(int err) { return std::string("not a serial line (") + std::strerror(err) + ")"; }

LinuxSerialKit::LinuxSerialKit(int fossilIn, int fossilOut) : fossilIn_(fossilIn), fossilOut_(fossilOut) {}

LinuxSerialKit::~LinuxSerialKit() { Release(); }

std::string LinuxSerialKit::DevicePath(int comPort) {
    const std::string named = GetEnvironment("KESTREL_COM" + std::to_string(comPort));
    if (!named.empty()) return named;
    return "/dev/ttyS" + std::to_string(comPort - 1);
}

void LinuxSerialKit::ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) {
    ComClose();
    hungUp_ = false;
    modemLines_ = false;
    oneDevice_ = false;
    readiness_ = PollReadiness::Unknown;
    hangupWatched_ = false;
    received_.Clear();
    openFailure_ = {};
    if (Options.UseFossil) {
        StatusOrIrq = OpenFossil() ? kFossilAnswer : 0;
    } else {
        // The IRQ number is the kernel's business.
        OpenUart(Options.ComPort, Options.Handshake);
    }
}

void LinuxSerialKit::OpenUart(int comPort, int handshake) {
    const std::string path = DevicePath(comPort);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openFailure_ = {path, errno, {}};
        return;
    }
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        // A plain file (KESTREL_COM1=notes.txt) would be overwritten by the
        // door's output and read back as keys.
        const int err = errno;
        openFailure_ = {path, err, NotASerialLine(err)};
        close(fd);
        return;
    }
    {
        // Raw, 8N1, with the speed and the modem-control setting the BBS chose.
        termios raw = MakeRawSettings(settings);
        raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS);
        raw.c_cflag |= CS8 | CREAD;
        if (handshake == 3) {
            raw.c_cflag |= CRTSCTS;
            raw.c_iflag |= IXON | IXOFF;
        }
        if (tcsetattr(fd, TCSANOW, &raw) != 0) {
            openFailure_ = {path, errno, {}};
            close(fd);
            return;
        }
        int lines = TIOCM_DTR | TIOCM_RTS;
        ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
        int status = 0;
        modemLines_ = ioctl(fd, TIOCMGET, &status) == 0;
    }
    inFd_ = outFd_ = fd;
    ownsFd_ = true;
    oneDevice_ = true;
    open_ = true;
}

bool LinuxSerialKit::OpenFossil() {
    if (!AccessAllows(fossilIn_, true) || !AccessAllows(fossilOut_, false)) {
        // Which end, for the sysop: a BBS that starts the door without it
        // has no caller to hand over.
        const bool inputMissing = !AccessAllows(fossilIn_, true);
        const int fd = inputMissing ? fossilIn_ : fossilOut_;
        const char* name = inputMissing ? "standard input" : "standard output";
        const bool open = fd >= 0 && fcntl(fd, F_GETFL) >= 0;
        openFailure_ = {name, EBADF,
                        open ? (inputMissing ? "it is not open for reading" : "it is not open for writing")
                             : "it is closed (the door was started without it)"};
        return false;
    }
    inFd_ = fossilIn_;
    outFd_ = fossilOut_;
    ownsFd_ = false;
    oneDevice_ = SameFile(inFd_, outFd_);
    open_ = true;
    if (isatty(inFd_)) {
        // Else the terminal's line discipline echoes every key a second time
        // and holds them until Enter. A re-open finds it raw already.
        if (!fossilMode_) fossilMode_ = std::make_unique<RawTerminal>(inFd_, false);
        fossilMode_->Enter();
    }
    if (!fossilWrites_) {
        fossilWrites_ = std::make_unique<NonBlockingMode>(outFd_);
        fossilWrites_->Enter();
    }
    pollfd p[2] = {{fossilIn_, POLLIN, 0}, {fossilOut_, POLLOUT, 0}};
    if (poll(p, 2, 0) >= 0 && (IsHangup(p[0].revents) || IsHangup(p[1].revents))) {
        // A lost carrier, not a missing driver. Data still waiting counts:
        // a caller who typed ahead and hung up is gone all the same.
        hungUp_ = true;
    }
    return true;
}

void LinuxSerialKit::ComClose() {
    if (!open_) return;
    ComFlush();
    // The standard I/O connection stays as it is until Release.
    if (ownsFd_) close(inFd_);
    inFd_ = outFd_ = -1;
    ownsFd_ = false;
    open_ = false;
}

void LinuxSerialKit::NotePolled(short revents, bool askedForData) {
    if (!open_) return;
    hangupWatched_ = oneDevice_;
    readiness_ = ReadinessFromPoll(revents, askedForData);
    if (!IsHangup(revents) || hungUp_) return;
    // What the caller sent before hanging up still counts as received.
    if (revents & POLLIN) Fill();
    hungUp_ = true;
}

void LinuxSerialKit::Release() {
    ComClose();
    if (fossilWrites_) {
        fossilWrites_->Restore();
        fossilWrites_.reset();
    }
    if (fossilMode_) {
        fossilMode_->Restore();
        fossilMode_.reset();
    }
}

void LinuxSerialKit::Fill() {
    if (!open_ || hungUp_) return;
    received_.ForgetIfAllTaken();
    if (readiness_ == PollReadiness::Quiet) return;  // the last poll found nothing
    if (readiness_ == PollReadiness::Unknown) {
        pollfd p{inFd_, POLLIN, 0};
        if (poll(&p, 1, 0) < 0) return;
        if (!(p.revents & POLLIN)) {
            if (IsHangup(p.revents)) hungUp_ = true;
            readiness_ = PollReadiness::Quiet;
            return;
        }
    }
    ReadIntoBuffer();
}

// Data waits: one read takes what there is.
void LinuxSerialKit::ReadIntoBuffer() {
    char chunk[kReadBytes];
    const ssize_t n = read(inFd_, chunk, sizeof chunk);
    if (n > 0) {
        received_.Append(std::string_view(chunk, static_cast<size_t>(n)));
        // Standard input may block: after a full read the next one polls first.
        readiness_ = ReadinessAfterRead(static_cast<size_t>(n), sizeof chunk);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        readiness_ = PollReadiness::Unknown;
    } else {
        hungUp_ = true;  // end of file, EIO after the other side closed
    }
}

void LinuxSerialKit::ComPurgeInput() {
    received_.Clear();
    if (!open_ || hungUp_) return;
    if (isatty(inFd_)) {
        tcflush(inFd_, TCIFLUSH);
        readiness_ = PollReadiness::Quiet;
        return;
    }
    for (int i = 0; i < 64; ++i) {  // a pipe or socket: read what is there
        readiness_ = PollReadiness::Unknown;
        const size_t before = received_.Kept();
        Fill();
        if (received_.Kept() == before) break;
        received_.Clear();
    }
}

int LinuxSerialKit::ComCharReady() {
    if (!received_.Waiting()) Fill();
    return received_.Waiting() ? 1 : 0;
}

int LinuxSerialKit::ComReadChar() {
    if (!ComCharReady()) return 0;
    return received_.Take();
}

bool LinuxSerialKit::HungUpNow() {
    if (!open_) return true;
    if (hungUp_) return true;
    // The door's blocking poll watches for the hang-up.
    if (hangupWatched_) return false;
    pollfd p[2] = {{inFd_, 0, 0}, {outFd_, 0, 0}};
    const nfds_t count = outFd_ == inFd_ ? 1 : 2;
    if (poll(p, count, 0) > 0 && (IsHangup(p[0].revents) || (count == 2 && IsHangup(p[1].revents)))) {
        // Take what the caller sent before hanging up into the buffer;
        // it still counts as received.
        readiness_ = PollReadiness::Unknown;
        Fill();
        hungUp_ = true;
    }
    return hungUp_;
}

int LinuxSerialKit::ComCarrierLost() {
    // The caller sees everything sent so far before the door goes on without
    // a key; while keys still wait, their echoes keep gathering.
    if (!received_.Waiting()) ComFlush();
    return CarrierDown();
}

int LinuxSerialKit::CarrierDown() {
    if (HungUpNow()) return 1;
    if (modemLines_) {
        int status = 0;
        if (ioctl(inFd_, TIOCMGET, &status) == 0 && !(status & TIOCM_CAR)) return 1;
    }
    return 0;
}

bool LinuxSerialKit::WaitWritable() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const int64_t held =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (held >= stallLimitMs_) {
            // Nothing has gone out for so long that the caller is not coming
            // back: end the session as after a hang-up rather than hold the
            // node for good.
            hungUp_ = true;
            return false;
        }
        const int timeout = static_cast<int>(std::min<int64_t>(1000, stallLimitMs_ - held));
        pollfd p[2] = {{outFd_, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
        const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
        if (HangupSignalled()) return false;
        if (ready > 0 && IsHangup(p[0].revents)) {
            hungUp_ = true;
            return false;
        }
        if (ready > 0 && (p[0].revents & POLLOUT)) return true;
        // Flow control may hold the line for a while; a lost carrier or the
        // stall limit ends the wait.
        if (CarrierDown()) return false;
    }
}

auto LinuxSerialKit::Writes() {
    return LineWrites{open_, hungUp_, [this](std::string_view all) { return WriteOut(all); },
                      [this](std::string_view held) { return write(outFd_, held.data(), held.size()) >= 0; }};
}

bool LinuxSerialKit::ComSend(std::string_view bytes) { return heldBack_.SendOn(Writes(), bytes); }

bool LinuxSerialKit::ComFlush() { return heldBack_.FlushOn(Writes()); }

bool LinuxSerialKit::WriteOut(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(outFd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (HangupSignalled()) return false;
            continue;
        }
        if (n == 0 || errno == EAGAIN) {
            if (!WaitWritable()) return false;
            continue;
        }
        hungUp_ = true;  // EPIPE, EIO: the other side is gone
        return false;
    }
    return true;
}

}  // namespace kestrel
