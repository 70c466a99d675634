// SPDX-License-Identifier: GPL-2.0-or-later
// The poll waiter draws the sysop's screen before it sleeps, and lets a
// changed screen wait for a following key so that fast typing is echoed
// without a redraw between every two keys. Only zero-length waits here: the
// descriptors are pipes that are ready or not, the clock is the fake one.
#include "platform/wait/poll_waiter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "platform/screen/console.h"
#include "support/fake_platform.h"

namespace kestrel::testing {
namespace {

class CountingRenderer final : public ScreenRenderer {
public:
    explicit CountingRenderer(int& renders) : renders_(renders) {}
    void Render(const ScreenModel&) override { ++renders_; }

private:
    int& renders_;
};

// Keys come through a pipe, as from a terminal.
class PipeKeyboard final : public Keyboard {
public:
    PipeKeyboard() {
        if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    }
    ~PipeKeyboard() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    std::string ReadKey() override {
        char c;
        return read(fds_[0], &c, 1) == 1 ? std::string(1, c) : std::string();
    }
    int Fd() const override { return fds_[0]; }
    void Press(char c) { ASSERT_EQ(write(fds_[1], &c, 1), 1); }

private:
    int fds_[2];
};

class PollWaiterTest : public ::testing::Test {
protected:
    int renders = 0;
    FakeClock clock;
    LocalConsole console{std::make_unique<CountingRenderer>(renders)};
    PipeKeyboard keyboard;
    PollWaiter waiter{&console, &keyboard, nullptr, &clock};

    void Type(const char* text) { console.Write(text); }
    // A key wakes the waiter, as each typed key does before its echo.
    void WakeByKey(char key) {
        keyboard.Press(key);
        waiter.Wait(1000, true, false);
        ASSERT_EQ(keyboard.ReadKey(), std::string(1, key));
    }
};

TEST_F(PollWaiterTest, ScreenIsDrawnBeforeTheDoorSleeps) {
    Type("hello");
    waiter.Wait(0, true, false);
    EXPECT_EQ(renders, 1);
    // Nothing changed: nothing more to draw.
    waiter.Wait(0, true, false);
    EXPECT_EQ(renders, 1);
    Type("!");
    waiter.Wait(0, true, false);
    EXPECT_EQ(renders, 2);
}

TEST_F(PollWaiterTest, ChangedScreenWaitsForAKeyThatIsAlreadyComing) {
    Type("first");
    waiter.Wait(0, true, false);
    ASSERT_EQ(renders, 1);

    WakeByKey('x');
    Type("x");  // its echo, with the next key already on its way
    keyboard.Press('y');
    waiter.Wait(1000, true, false);  // returns at once: the key is there
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(keyboard.ReadKey(), "y");

    // No key follows: the echo is drawn.
    waiter.Wait(0, true, false);
    EXPECT_EQ(renders, 2);
}

TEST_F(PollWaiterTest, ScreenIsNeverMoreThanMaxStaleBehind) {
    Type("first");
    waiter.Wait(0, true, false);
    ASSERT_EQ(renders, 1);

    WakeByKey('x');
    const int stepMs = 10;
    int keys = 0;
    while (renders == 1 && keys < 100) {
        clock.Advance(stepMs);
        Type("x");
        keyboard.Press('x');
        waiter.Wait(1000, true, false);
        keyboard.ReadKey();
        ++keys;
    }
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(keys * stepMs, PollWaiter::kMaxStaleMs);
}

// A change after a quiet wake (the status refresh, a time-out) is not an
// echo: no key is coming to wait for, it is drawn at once.
TEST_F(PollWaiterTest, ChangeAfterAQuietWakeIsDrawnAtOnce) {
    Type("first");
    waiter.Wait(0, true, false);
    ASSERT_EQ(renders, 1);
    Type("12:30");
    keyboard.Press('k');
    waiter.Wait(1000, true, false);
    EXPECT_EQ(renders, 2);
}

TEST_F(PollWaiterTest, MovingOnlyTheModelsVersionIsNoChange) {
    Type("first");
    waiter.Wait(0, true, false);
    const int before = renders;
    // The input loop puts the cursor where it already is on every pass.
    const int row = console.Model().Row();
    const int column = console.Model().Column();
    console.SetCursor(row, column);
    keyboard.Press('k');
    waiter.Wait(1000, true, false);
    // Handed to the console at once (it finds nothing to send) rather than
    // held back as a change.
    EXPECT_EQ(renders, before + 1);
}

}  // namespace
}  // namespace kestrel::testing
