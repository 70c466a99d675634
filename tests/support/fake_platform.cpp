// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/fake_platform.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "core/comport.h"
#include "session/ending/session_end.h"
#include "core/session_state.h"
#include "run_state.h"

namespace kestrel::testing {

namespace {
// Days from 1970-01-01 for a civil date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kSimulatedLimitMs = 7LL * 24 * 3600 * 1000;
}  // namespace

LocalTime FakeClock::Now() {
    const int64_t wallMs = wallBaseMs_ + (nowMs_ - monoBaseMs_);
    const int64_t days = wallMs >= 0 ? wallMs / 86'400'000 : (wallMs - 86'399'999) / 86'400'000;
    const int64_t msOfDay = wallMs - days * 86'400'000;
    LocalTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(msOfDay / 3'600'000);
    t.minute = static_cast<int>(msOfDay / 60'000 % 60);
    t.second = static_cast<int>(msOfDay / 1000 % 60);
    t.millisecond = static_cast<int>(msOfDay % 1000);
    return t;
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
    wallBaseMs_ = DaysFromCivil(year, month, day) * 86'400'000 + (hour * 3600LL + minute * 60 + second) * 1000;
    monoBaseMs_ = nowMs_;
}

std::string ScriptedKeyboard::ReadKey() {
    if (!HasReadyKey()) return {};
    std::string key = std::move(keys_.front().key);
    keys_.pop_front();
    return key;
}

void ScriptedKeyboard::Type(std::string key, int64_t afterMs) {
    lastAtMs_ = std::max(lastAtMs_, clock_.MonotonicMs()) + afterMs;
    keys_.push_back({lastAtMs_, std::move(key)});
}

void ScriptedKeyboard::TypeText(std::string_view text, int64_t afterMs) {
    bool first = true;
    for (char c : text) {
        Type(std::string(1, c), first ? afterMs : 0);
        first = false;
    }
}

bool ScriptedKeyboard::HasReadyKey() const { return !keys_.empty() && keys_.front().atMs <= clock_.MonotonicMs(); }

int64_t ScriptedKeyboard::NextKeyAtMs() const { return keys_.empty() ? -1 : keys_.front().atMs; }

void FakeLine::ComOpen(const ComOpenOptions& Options, int16_t& StatusOrIrq) {
    open = true;
    ++openCount;
    lastUseFossil = Options.UseFossil ? 1 : 0;
    if (Options.UseFossil) StatusOrIrq = fossilAnswer;
}

void FakeLine::Update() {
    if (hangUpAtMs_ >= 0 && clock_.MonotonicMs() >= hangUpAtMs_) carrierLost = true;
}

void FakeLine::ComPurgeInput() {
    while (HasReadyByte()) input_.pop_front();
}

int FakeLine::ComCharReady() {
    Update();
    return HasReadyByte() ? 1 : 0;
}

int FakeLine::ComReadChar() {
    Update();
    if (!HasReadyByte()) return 0;
    const auto byte = static_cast<unsigned char>(input_.front().byte);
    input_.pop_front();
    return byte;
}

bool FakeLine::ComSend(std::string_view bytes) {
    Update();
    if (carrierLost) return false;
    output.append(bytes);
    if (onSend) onSend(bytes);
    return true;
}

void FakeLine::Send(std::string_view bytes, int64_t afterMs) {
    lastAtMs_ = std::max(lastAtMs_, clock_.MonotonicMs()) + afterMs;
    for (char c : bytes) input_.push_back({lastAtMs_, c});
}

void FakeLine::HangUpAfter(int64_t afterMs) { hangUpAtMs_ = clock_.MonotonicMs() + afterMs; }

bool FakeLine::HasReadyByte() const { return !input_.empty() && input_.front().atMs <= clock_.MonotonicMs(); }

int64_t FakeLine::NextByteAtMs() const { return input_.empty() ? -1 : input_.front().atMs; }

int64_t FakeLine::HangUpAtMs() const { return carrierLost ? -1 : hangUpAtMs_; }

std::string FakeLine::Take() {
    std::string taken = output.substr(taken_);
    taken_ = output.size();
    return taken;
}

int FakeWaiter::WaitForLock(int fd, int operation, int timeoutMs) {
    clock_.Advance(timeoutMs);
    if (clock_.MonotonicMs() > kSimulatedLimitMs) throw std::runtime_error("the door ran a simulated week");
    return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
}

void FakeWaiter::Wait(int timeoutMs, bool wantKeyboard, bool wantLineData) {
    ++waits;
    if ((wantKeyboard && keyboard_.HasReadyKey()) || (wantLineData && line_.HasReadyByte())) return;
    const int64_t now = clock_.MonotonicMs();
    int64_t wake = timeoutMs < 0 ? -1 : now + timeoutMs;
    const auto consider = [&](int64_t at) {
        if (at > now && (wake < 0 || at < wake)) wake = at;
    };
    if (wantKeyboard) consider(keyboard_.NextKeyAtMs());
    if (wantLineData) consider(line_.NextByteAtMs());
    consider(line_.HangUpAtMs());  // a hang-up wakes every wait
    if (wake < 0) throw std::runtime_error("the door waited forever with nothing scripted");
    clock_.Advance(wake - now);
    if (clock_.MonotonicMs() > kSimulatedLimitMs) throw std::runtime_error("the door ran a simulated week");
}

std::unique_ptr<CallerLine> FakePlatform::Grant(LineBase base, int fd, std::string& why) {
    descriptorRequests.push_back({base, fd});
    why = refusal;
    if (!refusal.empty()) return nullptr;
    return std::make_unique<LineOver>(line);  // the same fake line
}

bool FakeRandomSource::Fill(uint8_t* bytes, size_t count, std::string& why) {
    ++fills;
    if (!failure.empty()) {
        why = failure;
        return false;
    }
    for (size_t i = 0; i < count; ++i) bytes[i] = next++;
    return true;
}

FakePlatform::FakePlatform() {
    services.clock = &clock;
    services.console = &console;
    services.keyboard = &keyboard;
    services.line = &lineStack;
    services.lineStack = &lineStack;
    services.shell = &shell;
    services.waiter = &waiter;
    services.errors = &errors;
    services.systemLog = &systemLog;
    services.random = &random;
    clock.Set(1993, 12, 21, 13, 5, 9);
}

void FakePlatform::Install() { InstallPlatform(services); }

void DoorTest::SetUp() {
    ResetRunState(fake.services);
    SessionState& s = Session();
    s.CrLf = "\r\n";
    s.Esc = "\x1b";
    s.CursorRow = 1;
    s.CursorColumn = 1;
    s.Caller.LocalMode = 1;
    s.Caller.LocalScreenOn = -1;
    s.Caller.AnsiDetected = -1;
    s.Caller.AnsiGraphics = -1;
    oldCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/kestrel-test-XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
}

void DoorTest::TearDown() {
    std::filesystem::current_path(oldCwd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Nothing may keep pointing at this test's fakes.
    ResetRunState(Platform{});
}

int DoorTest::RunUntilEnd(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SessionEnded& ended) {
        return ended.exitStatus;
    }
    return -1;
}

void DoorTest::UseRemoteAnsiCaller() {
    SessionState& s = Session();
    s.Caller.LocalMode = 0;
    s.Caller.AnsiDetected = -1;
    s.Caller.AnsiGraphics = -1;
    s.Caller.LocalScreenOn = -1;
    s.Caller.ConnectBaud = "2400";
    fake.line.open = true;
}

std::string DoorTest::ScreenRow(int row, int from, int to) const {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(fake.console.ReadCell(row, c).ch);
    return text;
}

void DoorTest::WriteFile(const std::string& name, const std::string& contents) const {
    std::ofstream out(dir / name, std::ios::binary);
    out << contents;
}

std::string DoorTest::ReadFile(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string Pos(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f"; }

}  // namespace kestrel::testing
