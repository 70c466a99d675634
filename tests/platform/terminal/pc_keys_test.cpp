// SPDX-License-Identifier: GPL-2.0-or-later
// The named scan codes and the key codes they give: the PC's own numbers,
// which the sysop keys and the keyboard decoder share.
#include "platform/terminal/pc_keys.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(PcKeysTest, SysopKeysHaveThePcKeyCodes) {
    const struct {
        const char* key;
        int32_t code;
        int32_t expected;
    } cases[] = {
        {"Up", ExtendedKeyCode(scan::kUp), 18432},           {"Down", ExtendedKeyCode(scan::kDown), 20480},
        {"Right", ExtendedKeyCode(scan::kRight), 19712},     {"Left", ExtendedKeyCode(scan::kLeft), 19200},
        {"HOME", ExtendedKeyCode(scan::kHome), 18176},       {"F1", ExtendedKeyCode(scan::kF1), 15104},
        {"F2", ExtendedKeyCode(scan::kF2), 15360},           {"F3", ExtendedKeyCode(scan::kF3), 15616},
        {"F4", ExtendedKeyCode(scan::kF4), 15872},           {"F5", ExtendedKeyCode(scan::kF5), 16128},
        {"F6", ExtendedKeyCode(scan::kF6), 16384},           {"F7", ExtendedKeyCode(scan::kF7), 16640},
        {"F8", ExtendedKeyCode(scan::kF8), 16896},           {"F9", ExtendedKeyCode(scan::kF9), 17152},
        {"F10", ExtendedKeyCode(scan::kF10), 17408},         {"PAGE UP", ExtendedKeyCode(scan::kPageUp), 18688},
        {"ALT-X", ExtendedKeyCode(AltScanCode('X')), 11520}, {"ALT-N", ExtendedKeyCode(AltScanCode('N')), 12544},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, c.expected) << c.key;
}

TEST(PcKeysTest, AltScanCodeByKeyboardRow) {
    const struct {
        char ch;
        int expected;
    } cases[] = {{'Q', 16}, {'p', 25},  {'a', 30},  {'L', 38},  {'z', 44}, {'x', 45}, {'X', 45},   {'n', 49},
                 {'M', 50}, {'1', 120}, {'9', 128}, {'0', 129}, {'-', 0},  {'O', 24}, {'\xc9', 0}, {'\xe9', 0}};
    for (const auto& c : cases) EXPECT_EQ(AltScanCode(c.ch), c.expected) << static_cast<int>(c.ch);
}

}  // namespace
}  // namespace kestrel
