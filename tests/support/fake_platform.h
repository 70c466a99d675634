// SPDX-License-Identifier: GPL-2.0-or-later
// Fakes of the platform services for in-process tests: a clock that moves
// only when the door waits, a scripted keyboard and caller, a captured line,
// a headless console. DoorTest installs a fresh set for every test.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/line/line_stack.h"
#include "platform/platform.h"

namespace kestrel::testing {

class FakeClock final : public Clock {
public:
    LocalTime Now() override;
    int64_t MonotonicMs() override { return nowMs_; }

    // Sets the wall clock; the monotonic clock keeps running from where it is.
    void Set(int year, int month, int day, int hour, int minute, int second);
    void Advance(int64_t ms) { nowMs_ += ms; }
    // Steps the wall clock alone (a DST change, NTP, a sysop setting it).
    void StepWall(int64_t ms) { wallBaseMs_ += ms; }

private:
    int64_t nowMs_ = 1'000'000;
    int64_t wallBaseMs_ = 0;  // wall time in ms since 1970 at monoBaseMs_
    int64_t monoBaseMs_ = 1'000'000;
};

// Keys the sysop types; each becomes available at its fake time.
class ScriptedKeyboard final : public Keyboard {
public:
    explicit ScriptedKeyboard(FakeClock& clock) : clock_(clock) {}
    std::string ReadKey() override;
    // Queues a key (one character, or "\0" + scan code) after the last one.
    void Type(std::string key, int64_t afterMs = 0);
    // Each character of text as one key.
    void TypeText(std::string_view text, int64_t afterMs = 0);
    bool HasReadyKey() const;
    int64_t NextKeyAtMs() const;
    bool Empty() const { return keys_.empty(); }

private:
    struct Key {
        int64_t atMs;
        std::string key;
    };
    FakeClock& clock_;
    std::deque<Key> keys_;
    int64_t lastAtMs_ = 0;
};

// The caller's line: bytes the caller sends come in at their fake time;
// everything the door sends is captured.
class FakeLine final : public CallerLine {
public:
    explicit FakeLine(FakeClock& clock) : clock_(clock) {}
    void ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) override;
    void ComClose() override {
        open = false;
        ++closeCount;
    }
    void ComPurgeInput() override;
    int ComCharReady() override;
    int ComReadChar() override;
    int ComCarrierLost() override { return carrierLost ? 1 : 0; }
    bool ComSend(std::string_view bytes) override;
    int Fd() const override { return -1; }

    void Send(std::string_view bytes, int64_t afterMs = 0);
    // Drops the carrier once the fake clock reaches the time.
    void HangUpAfter(int64_t afterMs);
    bool HasReadyByte() const;
    int64_t NextByteAtMs() const;
    int64_t HangUpAtMs() const;
    // Output captured since the last Take.
    std::string Take();

    std::string output;
    // Called with each send as it is captured.
    std::function<void(std::string_view)> onSend;
    bool open = false;
    int openCount = 0;
    int closeCount = 0;
    bool carrierLost = false;
    int16_t fossilAnswer = 6484;
    int lastUseFossil = -1;

private:
    void Update();
    struct Byte {
        int64_t atMs;
        char byte;
    };
    FakeClock& clock_;
    std::deque<Byte> input_;
    int64_t hangUpAtMs_ = -1;
    int64_t lastAtMs_ = 0;
    size_t taken_ = 0;
};

// Advances the fake clock to the end of the wait, or to the next scripted
// key or byte when one comes sooner.
class FakeWaiter final : public Waiter {
public:
    FakeWaiter(FakeClock& clock, ScriptedKeyboard& keyboard, FakeLine& line)
        : clock_(clock), keyboard_(keyboard), line_(line) {}
    void Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) override;
    // The time passes on the fake clock; the lock is then tried once.
    int WaitForLock(int fd, int operation, int timeoutMs) override;
    int waits = 0;

private:
    FakeClock& clock_;
    ScriptedKeyboard& keyboard_;
    FakeLine& line_;
};

class FakeShell final : public ShellRunner {
public:
    void Run() override {
        ++runs;
        if (during) during();
    }
    int runs = 0;
    std::function<void()> during;
};

// Standard error, captured.
class CapturedErrors final : public ErrorOutput {
public:
    void Write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// The system log, one string per entry.
class CapturedSystemLog final : public SystemLog {
public:
    void Write(std::string_view line) override { entries.emplace_back(line); }
    std::vector<std::string> entries;
};

// The system's random source, faked: a run of bytes counting up from
// `next`, so every test rolls the same dice; fills counts the requests.
class FakeRandomSource final : public RandomSource {
public:
    bool Fill(uint8_t* bytes, size_t count, std::string& why) override;
    uint8_t next = 1;
    int fills = 0;
    std::string failure;  // when set, every request fails with it
};

class FakePlatform {
public:
    FakePlatform();
    void Install();

    // A descriptor start-up asked the line to use. It is granted as a view of
    // the same fake line unless refusal names a reason.
    struct DescriptorRequest {
        LineBase base;
        int fd;
    };
    std::vector<DescriptorRequest> descriptorRequests;
    std::string refusal;

    FakeClock clock;
    LocalConsole console;
    ScriptedKeyboard keyboard{clock};
    FakeLine line{clock};
    FakeShell shell;
    FakeWaiter waiter{clock, keyboard, line};
    CapturedErrors errors;
    CapturedSystemLog systemLog;
    FakeRandomSource random;
    CallerLineStack lineStack{line, [this](LineBase base, int fd, std::string& why) { return Grant(base, fd, why); }};
    Platform services;

private:
    std::unique_ptr<CallerLine> Grant(LineBase base, int fd, std::string& why);
};

// A fresh session, a fresh fake platform and a temporary working directory
// for every test.
class DoorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fn until it ends the session; returns the exit status, or -1 when
    // fn returned normally.
    int RunUntilEnd(const std::function<void()>& fn);
    // A remote caller with ANSI on both sides, as after start-up.
    void UseRemoteAnsiCaller();
    // The text of one local screen row (columns from..to).
    std::string ScreenRow(int row, int from = 1, int to = 80) const;
    uint8_t AttrAt(int row, int col) const { return fake.console.ReadCell(row, col).attr; }
    void WriteFile(const std::string& name, const std::string& contents) const;
    std::string ReadFile(const std::string& name) const;

    FakePlatform fake;
    std::filesystem::path dir;

private:
    std::filesystem::path oldCwd_;
};

// Helpers for building expected byte strings.
std::string Pos(int row, int col);  // ESC [ row ; col f
inline const std::string kResetSeq = "\x1b[0m";

}  // namespace kestrel::testing
