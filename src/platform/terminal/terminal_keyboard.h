// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's keyboard on a terminal descriptor: raw mode while the door
// runs, key sequences decoded into PC key strings.
#pragma once

#include "platform/host/clock.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "platform/host/poll_readiness.h"
#include "platform/terminal/terminal_mode.h"

namespace kestrel {

class TerminalKeyboard final : public Keyboard {
public:
    // The terminal goes into raw mode at once.
    TerminalKeyboard(int fd, Clock& clock);

    std::string ReadKey() override;
    int Fd() const override { return closed_ ? -1 : fd_; }
    int PendingDeadlineMs() const override;
    void NotePolled(short revents, bool askedForData) override;
    void Suspend() override;
    void Resume() override;

    // Back to the terminal's own settings for good (the door ends).
    void Restore() { mode_.Restore(); }

private:
    void ReadAvailable();

    int fd_;
    Clock& clock_;
    RawTerminal mode_;
    KeyDecoder decoder_;
    bool closed_ = false;  // the terminal hung up
    PollReadiness readiness_ = PollReadiness::Unknown;
};

}  // namespace kestrel
