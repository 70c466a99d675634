// SPDX-License-Identifier: GPL-2.0-or-later
// Interprets the ANSI.SYS dialect that door output and callers' ANSI art use,
// feeding a ScreenModel: CUP/HVP, CUU/CUD/CUF/CUB, ED 2, EL 0, SGR 0 1 5 7
// 30-37 40-47, save/restore cursor, CR, LF, BS, BEL, FF and wrap at column 80.
// Anything else in a control sequence is consumed and ignored.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen/screen_model.h"

namespace kestrel {

class AnsiInterpreter {
public:
    explicit AnsiInterpreter(ScreenModel& screen) : screen_(screen) {}

    void Feed(std::string_view bytes);
    // No sequence is half read: the next byte is text or begins one.
    bool BetweenSequences() const { return state_ == State::Text; }
    // Called for every bell character.
    void OnBell(std::function<void()> bell) { bell_ = std::move(bell); }

private:
    enum class State { Text, Escape, Csi };

    bool TakeParameterByte(uint8_t ch, bool& started);
    bool WholeSequence(std::string_view bytes, size_t& next);
    void Control(uint8_t ch);
    void Dispatch(uint8_t final);
    void SelectGraphics();
    int Param(size_t index, int fallback) const;

    ScreenModel& screen_;
    std::function<void()> bell_;
    State state_ = State::Text;
    static constexpr size_t kMaxParams = 16;
    std::array<int, kMaxParams> params_{};
    size_t paramCount_ = 0;
    bool paramStarted_ = false;
    bool privateMarker_ = false;
    // The attribute the last colour sequence left; text written without a
    // colour sequence uses the screen's drawing colour instead.
    uint8_t sgrAttr_ = 0x07;
    int savedRow_ = 1;
    int savedCol_ = 1;
};

}  // namespace kestrel
