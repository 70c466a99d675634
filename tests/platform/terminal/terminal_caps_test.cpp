// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/terminal/terminal_caps.h"

namespace kestrel {
namespace {

// The terminal's entry is let go once its strings are copied; a cursor move
// that needs the entry's own sequence still comes out right afterwards.
TEST(TerminalCapsTest, CursorMovesWorkAfterTheEntryIsReleased) {
    const char* saved = std::getenv("TERM");
    const std::string before = saved ? saved : "";
    setenv("TERM", "vt52", 1);
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TerminalCaps caps = TerminalCaps::FromTerminfo(fd);
    close(fd);
    if (saved) {
        setenv("TERM", before.c_str(), 1);
    } else {
        unsetenv("TERM");
    }
    EXPECT_EQ(caps.MoveTo(3, 5), "\x1bY\x22\x24");
    EXPECT_EQ(caps.MoveTo(24, 80), "\x1bY\x37\x6f");
}

// Handing memory back keeps everything that is still in use: the caller's
// stack frame and live heap blocks, and the stack below is usable again.
TEST(ReturnFreedMemoryTest, LiveStackAndHeapAreKept) {
    std::array<unsigned char, 65536> frame{};
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7 + 1);
    auto block = std::make_unique<std::array<unsigned char, 200000>>();
    block->fill(0x5a);
    for (int i = 0; i < 64; ++i) delete[] new char[4096 + i];
    ReturnFreedMemory();
    for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    for (unsigned char byte : *block) ASSERT_EQ(byte, 0x5a);
    // A deep call after the release.
    const auto deep = [](auto& self, int depth) -> int {
        volatile char local[1024] = {};
        local[depth % 1024] = 1;
        return depth == 0 ? local[0] : self(self, depth - 1) + local[depth % 1024];
    };
    EXPECT_EQ(deep(deep, 100), 101);
}

}  // namespace
}  // namespace kestrel
