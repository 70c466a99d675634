// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_keys.h"

#include <algorithm>
#include <climits>

#include "core/session_state.h"
#include "screen/output/status_line.h"
#include "session/ending/session_end.h"
#include "session/supervision/local_screen.h"
#include "session/supervision/minutes_deducted.h"
#include "session/supervision/sysop_chat.h"
#include "session/supervision/sysop_shell.h"
#include "dropfiles/drop_file_kinds.h"
#include "platform/terminal/pc_keys.h"

namespace kestrel {

namespace {

void ToggleFlagInHelp(int16_t& flag) {
    flag = flag == -1 ? 0 : -1;
    Session().StatusHelpShown = 0;
    ToggleStatusHelp();
}

void ToggleNextFlag(const char* letter) {
    SessionState& s = Session();
    if (!IsPcboardFamily(s.DropFileKind)) return;
    s.Caller.SysopNextFlag = s.Caller.SysopNextFlag == letter ? " " : letter;
    if (s.Caller.LocalScreenOn == -1) ShowStatusLine();
}

void ChangeLevel(int steps) {
    SessionState& s = Session();
    const long long level = static_cast<long long>(s.Caller.SecurityLevel) + steps;
    s.Caller.SecurityLevel = static_cast<int32_t>(std::clamp<long long>(level, INT32_MIN, INT32_MAX));
    ShowStatusLine();
}

// A sysop key: its key code and what it does.
struct SysopKey {
    int32_t keyCode;
    void (*action)();
};

constexpr SysopKey kSysopKeys[] = {
    {ExtendedKeyCode(scan::kUp), [] { ChangeDeducted(-5); }},
    {ExtendedKeyCode(scan::kDown), [] { ChangeDeducted(5); }},
    {ExtendedKeyCode(scan::kRight), [] { ChangeLevel(1); }},
    {ExtendedKeyCode(scan::kLeft), [] { ChangeLevel(-1); }},
    {ExtendedKeyCode(scan::kHome), ToggleStatusHelp},
    {ExtendedKeyCode(scan::kF3), [] { ToggleFlagInHelp(Session().Caller.PrinterOn); }},
    {ExtendedKeyCode(scan::kF4), [] { ToggleFlagInHelp(Session().Caller.PageBell); }},
    {ExtendedKeyCode(scan::kF7), [] { ToggleFlagInHelp(Session().Caller.CallerAlarm); }},
    {ExtendedKeyCode(scan::kF5), RunDosShell},
    {ExtendedKeyCode(scan::kF8), [] { EndSession("Y"); }},
    {ExtendedKeyCode(scan::kF9), ToggleLocalScreen},
    {ExtendedKeyCode(scan::kF10),
     [] {
         // A chat is not started inside a chat.
         if (Session().ChatActive == 0) RunSysopChat();
     }},
    {ExtendedKeyCode(AltScanCode('X')), [] { ToggleNextFlag("X"); }},
    {ExtendedKeyCode(AltScanCode('N')), [] { ToggleNextFlag("N"); }},
};

}  // namespace

void HandleSysopKey(int32_t KeyCode) {
    for (const SysopKey& key : kSysopKeys) {
        if (key.keyCode == KeyCode) {
            key.action();
            return;
        }
    }
}

}  // namespace kestrel
