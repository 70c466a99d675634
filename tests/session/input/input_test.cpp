// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/input/input.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/session_state.h"
#include "support/case_names.h"
#include "support/input_helpers.h"

namespace kestrel::testing {
namespace {

class InputTest : public WaitingDoorTest {
protected:
    // A line of any length, no time-out, echoed, from the current cursor.
    std::string ReadLine() { return GetInput({.EchoForeground = 10, .PromptForeground = 11}).Text; }
    int64_t Now() { return fake.clock.MonotonicMs(); }
};

TEST(ComputeKeyCodeTest, FirstCodePlus256TimesSecond) {
    const struct {
        std::string key;
        int32_t code;
    } cases[] = {{"\r", 13},
                 {"a", 97},
                 {std::string("\0D", 2), 17408},
                 {std::string("\0H", 2), 18432},
                 {std::string("\0-", 2), 11520},
                 {"", 0},
                 {"\xff", 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeKeyCode(c.key), c.code) << c.code;
    }
}

struct LengthCase {
    int maxLength;
    int autoEnter;
    std::string typed;
    std::string result;
    int bells;
    std::string leftOver;  // keys still waiting afterwards
};

void PrintTo(const LengthCase& c, std::ostream* out) {
    *out << "at most " << c.maxLength << (c.autoEnter ? " auto enter" : "") << " typed " << Spelled(c.typed);
}

class InputLengthTest : public InputTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(InputLengthTest, EndsOrRefuses) {
    const LengthCase& c = GetParam();
    UseRemoteAnsiCaller();
    fake.keyboard.TypeText(c.typed, 100);
    const InputResult typed =
        GetInput({.MaxLength = c.maxLength, .TimeoutSecs = 60, .AutoEnter = c.autoEnter == 1, .Row = 4, .Column = 10});
    EXPECT_EQ(typed.Text, c.result);
    const std::string sent = fake.line.Take();
    EXPECT_EQ(Count(sent, Pos(4, 10 + c.maxLength) + "\x1b[1;37;40m" + kResetSeq + "\a"), c.bells);
    EXPECT_EQ(Count(sent, "\a"), c.bells);
    std::string left;
    while (!fake.keyboard.Empty()) left += LocalKeyboard().ReadKey();
    EXPECT_EQ(left, c.leftOver);
}

INSTANTIATE_TEST_SUITE_P(Lengths, InputLengthTest,
                         ::testing::Values(LengthCase{1, 1, "yz", "y", 0, "z"},  //
                                           LengthCase{2, 1, "5i\r", "5i", 0, "\r"}, LengthCase{2, 1, "5\r", "5", 0, ""},
                                           LengthCase{2, 0, "abc\r", "ab", 1, ""},
                                           LengthCase{2, 0, "abcde\r", "ab", 3, ""},
                                           LengthCase{0, 1, "hello there\r", "hello there", 0, ""},
                                           LengthCase{-3, 0, "abcdef\r", "abcdef", 0, ""}),
                         CaseNames());

TEST_F(InputTest, EchoShowsOnBothScreensInTheEchoColoursWithMarkersAsTyped) {
    UseRemoteAnsiCaller();
    fake.line.Send("@hi@\r", 50);
    const InputResult typed =
        GetInput({.EchoForeground = 14, .EchoBackground = 1, .PromptForeground = 11, .Row = 11, .Column = 63});
    EXPECT_EQ(typed.Text, "@hi@");
    EXPECT_EQ(ScreenRow(11, 63, 66), "@hi@");
    EXPECT_EQ(AttrAt(11, 63), 0x1e);
    const std::string sent = fake.line.Take();
    EXPECT_NE(sent.find(Pos(11, 63) + "\x1b[1;33;44m@" + kResetSeq + Pos(11, 64) + "\x1b[1;33;44mh" + kResetSeq),
              std::string::npos);
    EXPECT_EQ(CallerRow(11, 63, 66), "@hi@");
    EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
    EXPECT_EQ(Session().CursorRow, 12);
    EXPECT_EQ(Session().CursorColumn, 1);
}

TEST_F(InputTest, PromptIsShownWithColourCodesAndTheEchoFollowsIt) {
    UseRemoteAnsiCaller();
    fake.keyboard.TypeText("ok\r", 10);
    GetInput({.EchoForeground = 10, .Prompt = "Name @now@: ", .PromptForeground = 14, .Row = 6, .Column = 3});
    EXPECT_EQ(ScreenRow(6, 3, 14), "Name now: ok");
    EXPECT_EQ(AttrAt(6, 8), 0x0b);
    EXPECT_EQ(CallerRow(6, 3, 14), "Name now: ok");
}

TEST_F(InputTest, EchoOffShowsNothingButStillEndsTheLine) {
    UseRemoteAnsiCaller();
    fake.line.Send("secret\r", 10);
    const InputResult typed = GetInput({.EchoForeground = 10, .Row = 2, .Column = 2, .Echo = false});
    EXPECT_EQ(typed.Text, "secret");
    EXPECT_EQ(fake.line.Take(), Pos(2, 2) + "\x1b[0;37;40m" + kResetSeq + "\r\n");
    EXPECT_EQ(ScreenRow(2, 1, 10), std::string(10, ' '));
}

TEST_F(InputTest, SkipInputNewLineIsHonouredOnceAndCleared) {
    UseRemoteAnsiCaller();
    Session().SkipInputNewLine = 1;
    fake.line.Send("a", 10);
    GetInput({.MaxLength = 1, .EchoForeground = 10, .Row = 2, .Column = 2, .Echo = false});
    EXPECT_EQ(fake.line.Take(), Pos(2, 2) + "\x1b[0;37;40m" + kResetSeq);
    EXPECT_EQ(Session().SkipInputNewLine, 0);
    fake.line.Send("b", 10);
    GetInput({.MaxLength = 1, .EchoForeground = 10, .Row = 2, .Column = 2, .Echo = false});
    EXPECT_EQ(fake.line.Take(), Pos(2, 2) + "\x1b[0;37;40m" + kResetSeq + "\r\n");
}

struct TimeoutCase {
    int hour, minute, second, millisecond;
    int32_t timeout;
    int64_t expectedMs;  // time the call takes
};

void PrintTo(const TimeoutCase& c, std::ostream* out) {
    *out << "at " << c.hour << "h" << c.minute << "m" << c.second << "s" << c.millisecond << "ms limit "
         << (c.timeout < 0 ? "minus " : "") << (c.timeout < 0 ? -c.timeout : c.timeout) << "s";
}

class InputTimeoutTest : public InputTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(InputTimeoutTest, ReturnsMinus1) {
    const TimeoutCase& c = GetParam();
    fake.clock.Set(1993, 12, 21, c.hour, c.minute, c.second);
    fake.clock.Advance(c.millisecond);
    GiveTimeToSpare();
    Session().CursorRow = 8;
    const int64_t start = Now();
    const InputResult typed = GetInput({.MaxLength = 1, .TimeoutSecs = c.timeout, .EchoForeground = 10});
    EXPECT_TRUE(typed.TimedOut);
    EXPECT_EQ(Now() - start, c.expectedMs);
    EXPECT_EQ(Session().CursorRow, 8);
    EXPECT_EQ(fake.clock.Now().millisecond, 0);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, InputTimeoutTest,
                         ::testing::Values(TimeoutCase{13, 5, 9, 0, 60, 61000},  //
                                           TimeoutCase{13, 5, 9, 0, -60, 61000}, TimeoutCase{13, 5, 9, 400, 60, 60600},
                                           TimeoutCase{23, 59, 30, 0, 60, 61000}, TimeoutCase{23, 59, 59, 0, 1, 2000}),
                         CaseNames());

// The wall clock stepping while a prompt waits (DST, NTP, a sysop setting
// it) moves neither the prompt's limit nor the caller's idle time.
TEST_F(InputTest, AWallClockStepMovesNoLimit) {
    UseRemoteAnsiCaller();
    GiveTimeToSpare();
    for (const int64_t stepMs : {-3'600'000LL, -600'000LL, 7'200'000LL}) {
        Session().LastKeyTime = SecondsSinceMidnight();
        bool stepped = false;
        fake.line.onSend = [&](std::string_view) {
            if (!stepped) fake.clock.StepWall(stepMs);
            stepped = true;
        };
        const int64_t start = Now();
        InputResult typed;
        EXPECT_EQ(
            RunUntilEnd([&] {
                typed = GetInput(
                    {.MaxLength = 1, .TimeoutSecs = 60, .EchoForeground = 10, .Prompt = "?", .Row = 3, .Column = 3});
            }),
            -1)
            << stepMs;
        EXPECT_TRUE(stepped);
        EXPECT_TRUE(typed.TimedOut) << stepMs;
        EXPECT_EQ(Now() - start, 61000) << stepMs;
    }
}

TEST_F(InputTest, TimeOutSendsNoLineEndToTheCaller) {
    UseRemoteAnsiCaller();
    const InputResult typed = GetInput({.MaxLength = 1, .TimeoutSecs = 5, .EchoForeground = 10, .Row = 3, .Column = 3});
    EXPECT_TRUE(typed.TimedOut);
    EXPECT_EQ(fake.line.Take(), Pos(3, 3) + "\x1b[0;37;40m" + kResetSeq);
}

TEST_F(InputTest, IdleLoopSleepsInTheWaiterUntilTheKey) {
    fake.clock.Advance(250);  // start between two seconds
    const int64_t start = Now();
    fake.keyboard.Type("x", 10'000);
    const InputResult typed = GetInput({.MaxLength = 1, .EchoForeground = 10});
    EXPECT_EQ(typed.Text, "x");
    EXPECT_EQ(Now() - start, 10'000);  // woken by the key itself
    // Nothing else falls due in those ten seconds: one wait, no spinning.
    EXPECT_EQ(fake.waiter.waits, 1);
}

TEST_F(InputTest, KeysFromBothSidesAreTakenInArrivalOrder) {
    UseRemoteAnsiCaller();
    fake.line.Send("a", 100);
    fake.keyboard.Type("b", 200);
    fake.line.Send("c", 200);      // 300 ms
    fake.keyboard.Type("d", 200);  // 400 ms
    fake.line.Send("e\r", 200);    // 500 ms
    EXPECT_EQ(ReadLine(), "abcde");
    EXPECT_EQ(CallerRow(1, 1, 5), "abcde");
    EXPECT_EQ(ScreenRow(1, 1, 5), "abcde");
}

struct SamePassCase {
    std::string caller;
    std::string local;
    std::string result;
};

void PrintTo(const SamePassCase& c, std::ostream* out) {
    *out << "caller " << Spelled(c.caller) << " sysop " << Spelled(c.local);
}

class InputSamePassTest : public InputTest, public ::testing::WithParamInterface<SamePassCase> {};

TEST_P(InputSamePassTest, SysopWinsTies) {
    const SamePassCase& c = GetParam();
    UseRemoteAnsiCaller();
    fake.line.Send(c.caller, 100);
    fake.keyboard.Type(c.local, 100);
    fake.line.Send("\r", 1000);
    EXPECT_EQ(ReadLine(), c.result);
}

INSTANTIATE_TEST_SUITE_P(SamePass, InputSamePassTest,
                         ::testing::Values(SamePassCase{"x", "y", "y"},
                                           SamePassCase{"x", std::string("\0H", 2), "x"},  // Up arrow
                                           SamePassCase{"x", "\x01", "x"}, SamePassCase{"\x01", "y", "y"},
                                           SamePassCase{"x", "\xe9", ""}),
                         CaseNames());  // above 127: the pass is ignored

struct CallerBytesCase {
    std::string bytes;
    std::string result;
};

void PrintTo(const CallerBytesCase& c, std::ostream* out) { *out << Spelled(c.bytes); }

class InputCallerBytesTest : public InputTest, public ::testing::WithParamInterface<CallerBytesCase> {};

TEST_P(InputCallerBytesTest, Taken) {
    const CallerBytesCase& c = GetParam();
    UseRemoteAnsiCaller();
    fake.line.Send(c.bytes, 100);
    fake.line.Send("\r", 100);
    EXPECT_EQ(ReadLine(), c.result);
}

INSTANTIATE_TEST_SUITE_P(CallerBytes, InputCallerBytesTest,
                         ::testing::Values(CallerBytesCase{"ab\x7f"
                                                           "c",
                                                           "ac"},
                                           CallerBytesCase{"\x7f\x7f"
                                                           "a\x7f\x7f"
                                                           "b",
                                                           "b"},
                                           CallerBytesCase{"\x80\xff\xb0 a", " a"},
                                           CallerBytesCase{std::string("\x01\x02\x1b\x00\x07\x0a\x0c\x09", 8), ""},
                                           CallerBytesCase{"\x1b[21~", ""}, CallerBytesCase{std::string("\0D", 2), "D"},
                                           CallerBytesCase{"\x1b[A\x1bOP", ""},
                                           CallerBytesCase{"ab\x08\x08\x08\x08"
                                                           "c",
                                                           "c"},
                                           CallerBytesCase{"a\x1b[1;5Cb\x1b[12;40Rc",
                                                           "abc"},  // ctrl-right, a late cursor answer
                                           CallerBytesCase{"\x1b"
                                                           "c\x1bx",
                                                           "cx"},  // a lone ESC: the next byte counts
                                           CallerBytesCase{"\x1b[1\x7f"
                                                           "a",
                                                           "a"},  // a broken sequence: the rest counts
                                           CallerBytesCase{"\x1b\x1b[Dz", "z"}),
                         CaseNames());

TEST_F(InputTest, CallerHotKeySequencesNeverReachTheSysopKeys) {
    UseRemoteAnsiCaller();
    SessionState& s = Session();
    s.Caller.SecurityLevel = 20;
    s.Caller.MinutesDeducted = 0;
    s.DropFileKind = 1;
    s.Caller.SysopNextFlag = " ";
    // F10, Up, Down, Right, Left, F8, F9, ALT-X as terminal sequences and as
    // PC scan codes.
    fake.line.Send("\x1b[21~\x1b[A\x1b[B\x1b[C\x1b[D\x1b[19~\x1b[20~\x1bx", 100);
    fake.line.Send(std::string("\0D\0H\0P\0M\0K\0B\0C\0-", 16), 100);
    fake.line.Send("\r", 100);
    std::string line;
    const int status = RunUntilEnd([&] { line = ReadLine(); });
    EXPECT_EQ(status, -1);  // F8 would have ended the session
    EXPECT_EQ(s.ChatActive, 0);
    EXPECT_EQ(s.Caller.SecurityLevel, 20);
    EXPECT_EQ(s.Caller.MinutesDeducted, 0);
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
    EXPECT_EQ(s.Caller.SysopNextFlag, " ");
    EXPECT_EQ(line, "xDHPMKBC-");
}

// The chat's own lines are read by GetInput calls of their own: the line the
// caller had begun is still there when the chat ends.
TEST_F(InputTest, AChatInsideAPromptLeavesThePromptsLine) {
    UseRemoteAnsiCaller();
    fake.line.Send("ab", 100);
    fake.keyboard.Type(std::string("\0D", 2), 1000);  // F10: the sysop breaks in
    fake.keyboard.Type("\x1b", 1000);                 // and leaves the chat
    fake.line.Send("\r", 5000);                       // for the Press-ENTER prompt after the chat
    fake.line.Send("c\r", 1000);
    EXPECT_EQ(ReadLine(), "abc");
    EXPECT_NE(fake.line.Take().find("Sysop CHAT ended at"), std::string::npos);
    EXPECT_EQ(Session().ChatActive, 0);
}

TEST_F(InputTest, SysopEscapeEndsAChatLineAtOnce) {
    UseRemoteAnsiCaller();
    Session().ChatActive = 1;
    fake.keyboard.TypeText("ab\x1b", 100);
    fake.line.Send("\r", 5000);
    EXPECT_EQ(ReadLine(), "\x1b");
    EXPECT_EQ(fake.line.Take().find("\r\n"), std::string::npos);
}

TEST_F(InputTest, EscapeOutsideAChatOrFromTheCallerIsIgnored) {
    UseRemoteAnsiCaller();
    fake.keyboard.TypeText("ab\x1b", 100);
    fake.line.Send(
        "\x1b"
        "c\r",
        1000);
    EXPECT_EQ(ReadLine(), "abc");

    Session().ChatActive = 1;
    fake.line.Send(
        "\x1b"
        "d\r",
        100);
    EXPECT_EQ(ReadLine(), "d");
}

TEST_F(InputTest, LocalKeysRefreshTheIdleTimeButIgnoredCallerBytesDoNot) {
    UseRemoteAnsiCaller();
    const int32_t start = SecondsSinceMidnight();
    Session().LastKeyTime = start;
    fake.line.Send("\x01\x1b[A", 5000);
    const InputResult typed =
        GetInput({.MaxLength = 1, .TimeoutSecs = 8, .EchoForeground = 10, .PromptForeground = 11});
    EXPECT_TRUE(typed.TimedOut);
    EXPECT_EQ(Session().LastKeyTime, start);

    const int32_t second = SecondsSinceMidnight();
    fake.keyboard.Type(std::string("\0;", 2), 3000);  // F1: no action, still activity
    GetInput({.MaxLength = 1, .TimeoutSecs = 5, .EchoForeground = 10, .PromptForeground = 11});
    EXPECT_EQ(Session().LastKeyTime, second + 3);

    fake.line.Send("\r", 4000);
    ReadLine();
    EXPECT_GT(Session().LastKeyTime, second + 3);
    EXPECT_EQ(Session().LastKeyTime, SecondsSinceMidnight());  // the caller's Enter is a key too
}

// Each of the caller's editing keys is activity; a prompt that starts is not.
struct IdleKeyCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const IdleKeyCase& c, std::ostream* out) { *out << c.name; }

class InputIdleClockTest : public InputTest, public ::testing::WithParamInterface<IdleKeyCase> {};

TEST_P(InputIdleClockTest, FromLastKey) {
    UseRemoteAnsiCaller();
    Session().LastKeyTime = SecondsSinceMidnight();
    fake.line.Send(GetParam().bytes, 20'000);
    GetInput({.MaxLength = 1,
              .TimeoutSecs = 60,
              .EchoForeground = 10,
              .AutoEnter = false,
              .PromptForeground = 11});  // a prompt that gives up after 61 s
    const int32_t lastKey = SecondsSinceMidnight() - 41;
    EXPECT_EQ(Session().LastKeyTime, lastKey);
    GetInput({.MaxLength = 1, .TimeoutSecs = 60, .EchoForeground = 10, .PromptForeground = 11});
    EXPECT_EQ(Session().LastKeyTime, lastKey);
}

INSTANTIATE_TEST_SUITE_P(Keys, InputIdleClockTest,
                         ::testing::Values(IdleKeyCase{"Letter", "a"}, IdleKeyCase{"Backspace", "\x08"},
                                           IdleKeyCase{"Delete", "\x7f"}),
                         [](const ::testing::TestParamInfo<IdleKeyCase>& param) {
                             return std::string(param.param.name);
                         });

// A game asks again and again with 60-second prompts; the caller who never
// answers is timed out after the inactivity limit, not after the last prompt.
TEST_F(InputTest, IdleCallerAtRepeatedPromptsIsTimedOut) {
    UseRemoteAnsiCaller();
    Session().InactivityTimeoutSecs = 180;
    Session().LastKeyTime = SecondsSinceMidnight();
    const int64_t start = Now();
    const int status = RunUntilEnd([] {
        for (int prompt = 0; prompt < 10; ++prompt)
            GetInput({.MaxLength = 1, .TimeoutSecs = 60, .EchoForeground = 10, .PromptForeground = 11});
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(fake.line.output.find("Keyboard timeout after 3.0 minutes . . ."), std::string::npos);
    EXPECT_LT(Now() - start, 190'000);
}

// A sequence split across reads, and across two prompts, is still dropped
// whole.
struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;  // sent 300 ms apart
    std::string first;                // the first line's result
    std::string second;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class InputSplitSequenceTest : public InputTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(InputSplitSequenceTest, IsDroppedWhole) {
    UseRemoteAnsiCaller();
    for (const std::string& piece : GetParam().pieces) fake.line.Send(piece, 300);
    EXPECT_EQ(ReadLine(), GetParam().first);
    EXPECT_EQ(ReadLine(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Pieces, InputSplitSequenceTest,
                         ::testing::Values(SplitCase{"CursorKey", {"a\x1b", "[", "A", "b\r", "c\r"}, "ab", "c"},
                                           SplitCase{"CursorAnswer", {"\x1b[2", "4;8", "0Rz\r", "y\r"}, "z", "y"},
                                           SplitCase{"FunctionKey", {"\x1bO", "Pq\r", "w\r"}, "q", "w"},
                                           SplitCase{"AcrossPrompts", {"x\r\x1b[1", "2;40", "Rv\r"}, "x", "v"}),
                         [](const ::testing::TestParamInfo<SplitCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(InputTest, BackspaceErasesOnBothScreens) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 4;
    Session().CursorColumn = 10;
    fake.line.Send("abc\x08", 100);
    fake.keyboard.Type("\x08", 1000);
    fake.line.Send("x\r", 2000);
    EXPECT_EQ(ReadLine(), "ax");
    EXPECT_EQ(ScreenRow(4, 10, 13), "ax  ");
    EXPECT_EQ(CallerRow(4, 10, 13), "ax  ");
    EXPECT_EQ(Count(fake.line.Take(), "\x08 \x08"), 2);
}

TEST_F(InputTest, BackspaceOnAnEmptyLineDoesNothing) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 4;
    Session().CursorColumn = 10;
    fake.line.Send("\x08\x08", 100);
    fake.line.Send("a\r", 100);
    EXPECT_EQ(ReadLine(), "a");
    EXPECT_EQ(fake.line.Take().find('\x08'), std::string::npos);
    EXPECT_EQ(ScreenRow(4, 9, 11), " a ");
}

TEST_F(InputTest, EraseWithTheLocalScreenOffKeepsTheCallersEchoInPlace) {
    UseRemoteAnsiCaller();
    Session().Caller.LocalScreenOn = 0;
    Session().CursorRow = 4;
    Session().CursorColumn = 10;
    fake.line.Send(
        "abc\x08\x08"
        "de\r",
        100);
    EXPECT_EQ(ReadLine(), "ade");
    EXPECT_EQ(CallerRow(4, 10, 13), "ade ");
}

// 75 letters, a blank and three letters reach column 80 from column 1.
const std::string kLongWord(75, 'w');

TEST_F(InputTest, LastWordWrapsToTheNextRowAtTheRightEdge) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 5;
    fake.line.Send(kLongWord + " bcd" + "e\r", 100);
    EXPECT_EQ(ReadLine(), kLongWord + " bcde");
    EXPECT_EQ(ScreenRow(5), kLongWord + std::string(5, ' '));
    EXPECT_EQ(ScreenRow(6, 1, 5), "bcde ");
    EXPECT_EQ(CallerRow(5), kLongWord + std::string(5, ' '));
    EXPECT_EQ(CallerRow(6, 1, 5), "bcde ");
    EXPECT_EQ(AttrAt(6, 1), 0x0a);
}

TEST_F(InputTest, ErasingPastTheStartOfAWrappedRowReturnsAfterTheBlank) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 5;
    fake.line.Send(kLongWord + " bcd" + "\x08\x08\x08" + "xy\r", 100);
    EXPECT_EQ(ReadLine(), kLongWord + " xy");
    EXPECT_EQ(ScreenRow(5, 70, 80), std::string(6, 'w') + " xy  ");
    EXPECT_EQ(ScreenRow(6, 1, 4), "    ");
    EXPECT_EQ(CallerRow(5, 70, 80), std::string(6, 'w') + " xy  ");
}

TEST_F(InputTest, WrappedFirstRowStartsAfterThePrompt) {
    UseRemoteAnsiCaller();
    // 10 columns of prompt, then 65 letters, a blank and three letters.
    fake.line.Send(std::string(65, 'w') + " bcd" + "\x08\x08\x08" + "z\r", 100);
    const InputResult typed =
        GetInput({.EchoForeground = 10, .Prompt = "Message : ", .PromptForeground = 14, .Row = 5, .Column = 1});
    EXPECT_EQ(typed.Text, std::string(65, 'w') + " z");
    EXPECT_EQ(ScreenRow(5, 70, 80), std::string(6, 'w') + " z   ");
    EXPECT_EQ(CallerRow(5, 70, 80), std::string(6, 'w') + " z   ");
}

TEST_F(InputTest, ManyWrapsKeepTheWholeInputAndUnwindCompletely) {
    std::string text;
    while (text.size() < 30 * 80) text += "word" + std::to_string(text.size() % 7) + " ";
    text += "end";
    fake.keyboard.TypeText(text + "\r");
    EXPECT_EQ(ReadLine(), text);

    fake.keyboard.TypeText(text + std::string(text.size(), '\x08') + "ok\r");
    EXPECT_EQ(ReadLine(), "ok");
}

TEST_F(InputTest, FloodFromTheCallerNeitherBlocksNorGrowsTheField) {
    UseRemoteAnsiCaller();
    std::string flood;
    for (int i = 0; i < 20000; ++i) {
        if (i % 256 != 8 && i % 256 != 13 && i % 256 != 127) flood += static_cast<char>(i % 256);
    }
    fake.line.Send(flood, 100);
    fake.line.Send("\r", 100);
    const InputResult typed =
        GetInput({.MaxLength = 10, .EchoForeground = 10, .AutoEnter = false, .Row = 2, .Column = 1});
    EXPECT_EQ(typed.Text.size(), 10u);
    EXPECT_EQ(typed.Text, " !\"#$%&'()");
}

// Bytes that cannot change the line cost no pass of their own: a flood of
// them is dropped in bulk, so the loop neither spins nor waits per byte.
struct FloodCase {
    const char* name;
    std::string flood;
};
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class InputBulkDropTest : public InputTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(InputBulkDropTest, FloodIsDroppedInBulk) {
    UseRemoteAnsiCaller();
    fake.line.Send(GetParam().flood, 100);
    fake.line.Send("a\r", 100);
    EXPECT_EQ(ReadLine(), "a");
    EXPECT_LE(fake.waiter.waits, 10);  // one byte a pass would be 20,000
    EXPECT_FALSE(fake.line.HasReadyByte());
}

std::string Repeated(std::string_view piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(Floods, InputBulkDropTest,
                         ::testing::Values(FloodCase{"Nul", std::string(20'000, '\0')},
                                           FloodCase{"HighBytes", std::string(20'000, '\xb0')},
                                           FloodCase{"CursorKeys", Repeated("\x1b[A\x1bOB", 3000)}),
                         [](const ::testing::TestParamInfo<FloodCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(InputTest, AnErasedBlankIsNoLongerAPlaceToWrap) {
    UseRemoteAnsiCaller();
    Session().CursorRow = 5;
    fake.line.Send(std::string(70, 'w') + " \x7f" + std::string(12, 'x') + "\r", 100);
    EXPECT_EQ(ReadLine(), std::string(70, 'w') + std::string(12, 'x'));
    EXPECT_EQ(ScreenRow(6, 1, 5), "     ");  // nothing moved to the next row
    EXPECT_EQ(ScreenRow(5, 71, 80), std::string(10, 'x'));
}

TEST_F(InputTest, LostCarrierEndsTheWait) {
    UseRemoteAnsiCaller();
    Session().DropFileKind = 5;  // a drop file that is not written back
    fake.line.HangUpAfter(3000);
    const int64_t start = Now();
    const int status = RunUntilEnd([&] { GetInput({.MaxLength = 1, .TimeoutSecs = 60, .EchoForeground = 10}); });
    EXPECT_NE(status, -1);
    EXPECT_LT(Now() - start, 5000);
}

}  // namespace
}  // namespace kestrel::testing
