// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/supervision/sysop_chat.h"

#include "session/supervision/supervision_fixture.h"

namespace kestrel::testing {
namespace {

// A chat takes as long as it takes: the caller has hours left and may idle.
class ChatTest : public SupervisionTest {
protected:
    void StartAt(int hour, int minute) {
        fake.clock.Set(1993, 12, 21, hour, minute, 0);
        SessionState& s = Session();
        s.Caller.MinutesLeft = 600;
        s.InactivityTimeoutSecs = 3600;
        s.ProgramStartMinute = MinuteOfDay();
        s.Caller.CallStartMinute = MinuteOfDay();
        s.LastKeyTime = SecondsSinceMidnight();
        s.Caller.MinutesDeducted = 0;
        ShowStatusLine();
    }

    // A row of the caller's screen as it was just before the chat ended.
    std::string CallerRowInChat(int row, int from, int to) const {
        const std::string& sent = fake.line.output;
        const size_t ended = sent.find("Sysop CHAT ended");
        if (ended == std::string::npos) return "(the chat did not end)";
        ScreenModel screen;
        AnsiInterpreter caller(screen);
        caller.Feed(sent.substr(0, ended));
        std::string text;
        for (int c = from; c <= to; ++c) text += static_cast<char>(screen.At(row, c).ch);
        return text;
    }

    // F10, then ESC after the given minutes and Enter for the prompt that
    // follows.
    void Chat(int minutes) {
        fake.keyboard.Type("\x1b", minutes * 60'000LL);
        fake.keyboard.Type("\r", 1000);
        HandleSysopKey(kF10);
    }
};

struct ChatTimeCase {
    int hour, minute, minutes;
    const char* ended;
};

void PrintTo(const ChatTimeCase& c, std::ostream* out) {
    *out << "at " << c.hour << "h" << c.minute << "m chat " << c.minutes << "m";
}

class ChatTimeTest : public ChatTest, public ::testing::WithParamInterface<ChatTimeCase> {};

TEST_P(ChatTimeTest, ChatTimeIsGivenBack) {
    const ChatTimeCase& c = GetParam();
    StartAt(c.hour, c.minute);
    const int remainingBefore = Session().Caller.MinutesRemaining;
    fake.line.Take();
    Chat(c.minutes);
    const std::string sent = fake.line.Take();
    char started[6];
    std::snprintf(started, sizeof started, "%02d:%02d", c.hour, c.minute);
    EXPECT_TRUE(Contains(sent, std::string("\x1b[1;37;40mSysop CHAT active at ") + started)) << sent;
    EXPECT_TRUE(Contains(sent, std::string("\x1b[1;37;40mSysop CHAT ended at ") + c.ended)) << sent;
    EXPECT_EQ(Session().Caller.MinutesDeducted, -c.minutes);
    // The chat did not cost the caller anything.
    EXPECT_EQ(Session().Caller.MinutesRemaining, remainingBefore);
    EXPECT_EQ(Session().ChatActive, 0);
}

INSTANTIATE_TEST_SUITE_P(Clock, ChatTimeTest,
                         ::testing::Values(ChatTimeCase{13, 10, 15, "13:25"}, ChatTimeCase{23, 58, 5, "00:03"},
                                           ChatTimeCase{9, 0, 0, "09:00"}),
                         CaseNames());

TEST_F(ChatTest, CallerAndSysopTypeLinesUntilTheSysopsEscape) {
    StartAt(13, 10);
    SessionState& s = Session();
    fake.line.Send("hello\r", 1000);
    fake.keyboard.TypeText("hi there\r", 3000);
    fake.keyboard.Type(std::string("\0D", 2), 1000);  // F10 again: no second chat
    fake.line.Send("bye\r", 6000);
    Chat(1);
    const std::string sent = fake.line.output;
    EXPECT_EQ(Count(sent, "Sysop CHAT active at"), 1);
    EXPECT_EQ(CallerRowInChat(3, 1, 6), "hello ");
    EXPECT_EQ(CallerRowInChat(4, 1, 9), "hi there ");
    EXPECT_EQ(CallerRowInChat(5, 1, 4), "bye ");
    EXPECT_TRUE(Contains(sent, "\x1b[1;32;40mh"));  // echoed in light green
    EXPECT_EQ(s.ChatActive, 0);
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
}

TEST_F(ChatTest, ScreenAndInterruptedInputComeBackOnBothScreens) {
    StartAt(13, 10);
    ScreenModel callerScreen;
    AnsiInterpreter caller(callerScreen);
    PaintSampleScreen();
    caller.Feed(fake.line.Take());
    ScreenImage before{};
    before = SaveScreen();
    SessionState& s = Session();
    s.InputText = "5";
    s.CursorRow = 11;
    s.CursorColumn = 64;
    // A Press-ENTER prompt asked for no new line after its key.
    s.SkipInputNewLine = 1;
    fake.line.Send("first line\r", 1000);
    fake.line.Send("second\r", 1000);
    Chat(2);
    caller.Feed(fake.line.Take());

    ExpectSameRows(fake.console.Model(), before, "local");
    ExpectSameRows(callerScreen, before, "caller");
    EXPECT_EQ(s.InputText, "5");
    EXPECT_EQ(s.CursorRow, 11);
    EXPECT_EQ(s.CursorColumn, 64);
    EXPECT_EQ(fake.console.Model().Row(), 11);
    EXPECT_EQ(fake.console.Model().Column(), 64);
    EXPECT_EQ(callerScreen.Row(), 11);
    EXPECT_EQ(callerScreen.Column(), 64);
    EXPECT_EQ(s.SkipInputNewLine, 1);
    EXPECT_TRUE(Contains(ScreenRow(25), "HOME=Help"));
}

// The chat's first line ends with a new line even when the chat interrupted
// a Press-ENTER prompt, which had asked for none.
TEST_F(ChatTest, FirstLineOfAChatFromAPromptEndsItsRow) {
    StartAt(13, 10);
    Session().SkipInputNewLine = 1;
    fake.line.Send("one\r", 1000);
    fake.line.Send("two\r", 1000);
    fake.keyboard.Type("\x1b", 5000);
    fake.keyboard.Type("\r", 1000);
    HandleSysopKey(kF10);
    EXPECT_EQ(CallerRowInChat(3, 1, 4), "one ");
    EXPECT_EQ(CallerRowInChat(4, 1, 4), "two ");
}

TEST_F(ChatTest, LocalScreenThatWasOffIsBlankedAgainAfterTheChat) {
    StartAt(13, 10);
    HandleSysopKey(kF9);
    ASSERT_EQ(Session().Caller.LocalScreenOn, 0);
    fake.line.Send("hello\r", 1000);
    Chat(1);
    EXPECT_TRUE(Contains(fake.line.output, "Sysop CHAT ended"));
    EXPECT_EQ(Session().Caller.LocalScreenOn, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
}

// A chat while the local screen is off puts back the game as it stands:
// the caller's screen and the copy the sysop sees when F9 turns it on.
TEST_F(ChatTest, ScreenOffGameComesBack) {
    StartAt(13, 10);
    HandleSysopKey(kF9);
    DisplayText("drawn while off", {.Foreground = 14, .Background = 0, .Row = 5, .Column = 3});
    fake.line.Send("hello\r", 1000);
    Chat(1);
    const std::string sent = fake.line.output;
    const size_t ended = sent.find("Sysop CHAT ended");
    ASSERT_NE(ended, std::string::npos);
    // (A colour change sends its first cell alone.)
    EXPECT_NE(sent.find("rawn while off", ended), std::string::npos) << "the caller's screen is put back";
    HandleSysopKey(kF9);
    EXPECT_EQ(ScreenRow(5, 3, 17), "drawn while off");
}

// Every byte sequence a caller can send: the terminal sequences of the
// sysop's keys, NUL followed by every scan code, and a flood. Inside a chat
// (which takes any number of lines) all of it is only text.
TEST_F(ChatTest, NothingFromTheCallerReachesTheSysopKeys) {
    StartAt(13, 10);
    SessionState& s = Session();
    s.DropFileKind = 1;
    s.Caller.SysopNextFlag = " ";
    s.Caller.SecurityLevel = 20;
    s.Caller.PrinterOn = 0;
    s.Caller.PageBell = 0;
    s.Caller.CallerAlarm = 0;
    std::string bytes =
        "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[A\x1b[B\x1b[C"
        "\x1b[D\x1b[H\x1bOH\x1b[1~\x1b[[E\x1bx\x1bn\x1b\r";
    for (int scan = 0; scan < 256; ++scan) {
        bytes += '\0';
        bytes += static_cast<char>(scan);
    }
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        bytes += static_cast<char>(seed >> 16);
    }
    fake.line.Send(bytes, 1000);
    fake.keyboard.Type("\x1b", 60'000);
    fake.keyboard.Type("\r", 1000);
    fake.line.Take();
    EXPECT_EQ(RunUntilEnd([] { HandleSysopKey(kF10); }), -1);

    const std::string sent = fake.line.Take();
    EXPECT_EQ(Count(sent, "Sysop CHAT active at"), 1);
    EXPECT_FALSE(Contains(sent, "Sysop has exited"));
    EXPECT_EQ(fake.shell.runs, 0);
    EXPECT_EQ(s.Caller.MinutesDeducted, -1);  // only the chat's own minute
    EXPECT_EQ(s.Caller.SecurityLevel, 20);
    EXPECT_EQ(s.Caller.PrinterOn, 0);
    EXPECT_EQ(s.Caller.PageBell, 0);
    EXPECT_EQ(s.Caller.CallerAlarm, 0);
    EXPECT_EQ(s.Caller.SysopNextFlag, " ");
    EXPECT_EQ(s.StatusHelpShown, 0);
    EXPECT_EQ(s.Caller.LocalScreenOn, -1);
    EXPECT_FALSE(fake.line.HasReadyByte()) << "the chat did not read all of it";
}

}  // namespace
}  // namespace kestrel::testing
