// SPDX-License-Identifier: GPL-2.0-or-later
// Sending the test character and reading where the cursor went.
#include "session/startup/charset_probe.h"

#include <string>
#include <string_view>

#include "core/comport.h"
#include "core/session_state.h"
#include "session/startup/cursor_answer_wait.h"
#include "platform/line/line_stack.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// One box-drawing character (a double horizontal line) in UTF-8: one
// column on a UTF-8 terminal, one per byte on a code page 437 one.
constexpr std::string_view kCharsetProbe = "\xe2\x95\x90";

}  // namespace

void ProbeCallerCharset(const CursorAnswer& before) {
    CallerLineStack* stack = CurrentPlatform().lineStack;
    if (!stack || !before.complete) return;
    const std::string esc = Session().Esc;
    const std::string there = esc + "[" + std::to_string(before.row) + ";" + std::to_string(before.column) + "H";
    ComSend(kCharsetProbe);
    ComSend(esc + "[6n");
    const CursorAnswer after = AwaitCursorAnswer(kCursorAnswerWaitMs);
    // The test character wiped: one blank per byte it may have drawn.
    ComSend(there + std::string(kCharsetProbe.size(), ' ') + there);
    const bool oneColumn = after.complete && after.row == before.row && after.column == before.column + 1;
    stack->SetCharset(oneColumn ? Charset::Utf8 : Charset::Cp437);
}

}  // namespace kestrel
