// SPDX-License-Identifier: GPL-2.0-or-later
// Reading KESTREL_PAUSES into the session.
#include "session/startup/pause_setting.h"

#include <optional>
#include <string>

#include "core/fault_notes.h"
#include "core/session_state.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr const char* kPauseSetting = "KESTREL_PAUSES";

std::optional<int> Percentage(const std::string& text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 100) return std::nullopt;
    return value;
}

}  // namespace

void TakePauseSetting() {
    SessionState& s = Session();
    s.PausePercent = 100;
    const std::string wanted = GetEnvironment(kPauseSetting);
    if (wanted.empty()) return;
    if (const auto percent = Percentage(wanted)) {
        s.PausePercent = static_cast<int16_t>(*percent);
        return;
    }
    LogNotice(std::string("Kestrel Golf: the setting ") + kPauseSetting + "=" + wanted +
              " is no whole percentage from 0 to 100; the pauses keep their full length");
}

}  // namespace kestrel
