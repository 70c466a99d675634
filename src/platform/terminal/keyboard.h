// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop's local keyboard. Keys come as the PC key strings: one character
// for an ordinary key, or a character of code 0 followed by the scan code for
// an extended key (pc_keys.h names the scan codes).
#pragma once

#include <string>

namespace kestrel {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The next key, or "" when none waits. Never blocks.
    virtual std::string ReadKey() = 0;
    // Descriptor to poll for key bytes, or -1 when there is none.
    virtual int Fd() const { return -1; }
    // What the door's blocking poll() found on Fd() (revents; askedForData:
    // POLLIN was asked for), so that ReadKey need not poll again.
    virtual void NotePolled(short /*revents*/, bool /*askedForData*/) {}
    // Milliseconds until a half-read sequence (a lone ESC) must be decided,
    // or -1 when nothing is pending.
    virtual int PendingDeadlineMs() const { return -1; }
    // Hand the terminal back in its normal mode (for the sysop's shell) and
    // take it again afterwards.
    virtual void Suspend() {}
    virtual void Resume() {}
};

// A keyboard that never has a key (a door without a local terminal).
class NoKeyboard final : public Keyboard {
public:
    std::string ReadKey() override { return {}; }
};

}  // namespace kestrel
