// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/input/input.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/comport.h"
#include "screen/output/display.h"
#include "core/session_state.h"
#include "screen/output/status_line.h"
#include "session/ending/carrier_loss.h"
#include "session/supervision/sysop_keys.h"
#include "session/limits/time_limits.h"
#include "platform/host/clock.h"
#include "platform/platform.h"
#include "platform/screen/pc_colour.h"

namespace kestrel {

namespace {

constexpr int kBackspace = 8;
constexpr int kCarriageReturn = 13;
constexpr int kEscape = 27;
constexpr int kDelete = 127;
// Bytes that cannot change the line are dropped this many at most in one
// pass, so a flood still lets the time checks run.
constexpr int kMostDroppedPerPass = 4096;

bool Printable(int code) { return code > 31 && code < kDelete; }
// Terminals send DEL for the backspace key.
bool Erases(int code) { return code == kBackspace || code == kDelete; }
// A caller byte that the pass would ignore anyway.
bool Ignored(int code) { return !Printable(code) && !Erases(code) && code != kCarriageReturn; }

// Cursor keys, function keys and a late cursor-position answer come as
// ESC "[" parameters final byte, or ESC "O" one byte. They are dropped
// whole, however the bytes are split; a lone ESC is ignored by itself, so
// the byte after it still counts (a caller's stray ESC loses no key).
enum SequenceStage : int16_t { kText = 0, kAfterEscape, kControlSequence, kSingleShift };

// Returns true when the byte is part of a sequence and must be dropped.
bool PartOfSequence(int code) {
    int16_t& stage = Session().CallerSequenceStage;
    const bool inSequence = stage != kText;
    const int16_t was = stage;
    stage = kText;
    if (code == kEscape) {
        stage = kAfterEscape;
        return true;
    }
    if (!inSequence) return false;
    if (was == kAfterEscape) {
        if (code == '[') stage = kControlSequence;
        if (code == 'O') stage = kSingleShift;
        return stage != kText;
    }
    if (was == kControlSequence) {
        if (code >= 0x20 && code <= 0x3f) stage = kControlSequence;  // parameters and intermediates
        return code >= 0x20 && code <= 0x7e;                         // a final byte ends it
    }
    return code >= 0x20 && code <= 0x7e;  // the one byte after ESC "O"
}

// The caller's character for this pass. Sequences and bytes that cannot
// change anything are dropped in bulk; the last ignored byte of a run is
// handed on, so the pass keeps it as the last key code, just as a pass for
// each of those bytes would have.
int NextCallerChar() {
    int taken = 0;
    for (int n = 0; n < kMostDroppedPerPass && ComCharReady(); ++n) {
        const int code = ComReadChar();
        if (PartOfSequence(code)) {
            taken = 0;
            continue;
        }
        taken = code;
        if (!Ignored(code)) break;
    }
    return taken;
}

int32_t ElapsedSince(int32_t start) { return ElapsedAcrossMidnight(start, SecondsSinceMidnight(), kSecondsPerDay); }

// The state of one GetInput call. The finished screen lines of a wrapped
// input are kept in order; the complete input is those lines followed by
// the row being typed. Each call has its own, so a chat inside a prompt
// leaves the prompt's line as it was.
class InputLine {
public:
    InputLine(const InputOptions& options, int startColumn)
        : maxLength_(options.MaxLength), echoForeground_(options.EchoForeground),
          echoBackground_(options.EchoBackground), autoEnter_(options.AutoEnter), echo_(options.Echo),
          startColumn_(startColumn) {}

    // Returns true when the line is finished (the field is full and
    // AutoEnter is set).
    bool Accept(char typed);
    void Erase();
    std::string Joined() const;

private:
    size_t TypedLength() const { return row_.size() + wrappedLength_; }
    void WrapAtLastBlank();
    void UnwrapLastLine();

    int maxLength_;
    int echoForeground_;
    int echoBackground_;
    bool autoEnter_;
    bool echo_;
    int startColumn_;
    // The row being typed, after the wrapped lines.
    std::string row_;
    // No fixed limit: an input may wrap as often as it likes.
    std::vector<std::string> wrapped_;
    size_t wrappedLength_ = 0;
    // Where the last blank of row_ is, kept as the line changes so that
    // a long paste without blanks is not searched again at every key.
    size_t lastBlank_ = std::string::npos;
};

bool InputLine::Accept(char typed) {
    SessionState& s = Session();
    s.LastKeyTime = SecondsSinceMidnight();
    s.SuppressColorCodes = 1;  // markers such as "@" are echoed as typed
    if (maxLength_ > 0 && TypedLength() == static_cast<size_t>(maxLength_) && !autoEnter_) {
        DisplayText("", {.Foreground = Colour(PcColour::White),
                         .Background = Colour(PcColour::Black),
                         .Beep = true});  // the bell tells the caller the field is full
        return false;
    }
    if (echo_) {
        DisplayText(std::string(1, typed), {.Foreground = echoForeground_, .Background = echoBackground_});
    }
    s.SuppressColorCodes = 0;
    row_ += typed;
    if (typed == ' ') lastBlank_ = row_.size() - 1;
    if (s.CursorColumn >= 80) WrapAtLastBlank();
    return maxLength_ > 0 && TypedLength() >= static_cast<size_t>(maxLength_) && autoEnter_;
}

// Moves the last word to the next row when the echo has reached the right
// edge. Without a blank nothing moves and the echo stays in column 80.
void InputLine::WrapAtLastBlank() {
    SessionState& s = Session();
    const size_t blank = lastBlank_;
    if (blank == std::string::npos) return;
    const std::string line = row_.substr(0, blank + 1);
    const std::string rest = row_.substr(blank + 1);
    wrapped_.push_back(line);
    wrappedLength_ += line.size();
    // The screen column where the rest begins.
    const int restColumn = static_cast<int>(blank + 1) + s.CursorColumn - static_cast<int>(row_.size());
    s.CursorColumn = static_cast<int16_t>(std::max(1, restColumn));
    s.SuppressColorCodes = 1;
    DisplayText(std::string(rest.size(), ' '),
                {.Foreground = echoForeground_, .Background = echoBackground_, .NewLineAfter = true});
    s.SuppressColorCodes = 1;
    DisplayText(rest, {.Foreground = echoForeground_, .Background = echoBackground_});
    row_ = rest;
    lastBlank_ = std::string::npos;  // the rest follows the last blank
}

void InputLine::Erase() {
    SessionState& s = Session();
    s.LastKeyTime = SecondsSinceMidnight();
    if (!row_.empty()) {
        int row = s.CursorRow;
        int column = s.CursorColumn;
        if (column > 1) {
            --column;
        } else if (row > 1) {
            --row;
            column = 80;
        }
        DoorLocalScreen()->SetCursor(row, column);
        DoorLocalScreen()->Write(" ");
        // Moved back also when the local screen is off, so that the next
        // echo lands on the erased cell at an ANSI caller.
        s.CursorRow = static_cast<int16_t>(row);
        s.CursorColumn = static_cast<int16_t>(column);
        if (s.Caller.LocalMode == 0) ComSend("\x08 \x08");
        row_.pop_back();
        // Only erasing the last blank moves it back, to the blank before.
        if (lastBlank_ == row_.size()) lastBlank_ = row_.rfind(' ');
        Console().SetCursor(s.CursorRow, s.CursorColumn);
        Console().SetCursorVisible(true);
    }
    if (row_.empty() && !wrapped_.empty()) UnwrapLastLine();
}

// Back to the end of the previous row, after its blank.
void InputLine::UnwrapLastLine() {
    SessionState& s = Session();
    row_ = wrapped_.back();
    lastBlank_ = row_.rfind(' ');
    const int lineLength = static_cast<int>(row_.size());
    const int column = lineLength + (wrapped_.size() == 1 ? startColumn_ : 1);
    s.CursorColumn = static_cast<int16_t>(std::min(column, 80));
    s.CursorRow = static_cast<int16_t>(std::max(1, s.CursorRow - 1));
    DisplayText("", {.Foreground = Colour(PcColour::White),
                     .Background = Colour(PcColour::Black),
                     .Row = s.CursorRow,
                     .Column = s.CursorColumn});
    wrappedLength_ -= wrapped_.back().size();
    wrapped_.pop_back();
}

std::string InputLine::Joined() const {
    std::string joined;
    joined.reserve(wrappedLength_ + row_.size());
    for (const std::string& line : wrapped_) joined += line;
    return joined + row_;
}

constexpr int32_t kStatusRefreshSecs = 30;

// Seconds from `now` (seconds since midnight) to the next status refresh
// that can change something. The refresh on the half minute is skipped when
// it would draw again what the one on the minute drew: the time values it
// shows change only with the minute.
int64_t SecondsUntilStatusRefresh(int32_t now) {
    int64_t due = kStatusRefreshSecs - now % kStatusRefreshSecs;
    const bool halfMinute = (now + due) % 60 == 30;
    if (halfMinute && StatusRefreshChangesNothing(now / 60)) due += kStatusRefreshSecs;
    return due;
}

// Blocks until either side has something or the next pass has work to do:
// a status refresh that changes something, the prompt's time limit, or
// what the time checks watch (the keyboard time-out, the idle port
// re-open). All of them fall on whole seconds of the clock, except a
// re-open inside its window, which is due on every pass; an idle prompt
// sleeps from one to the next.
// The caller's time is worked out by the status refresh, so it needs no
// wake of its own.
void WaitForNextPass(int32_t startTime, int64_t timeLimit) {
    // Reading may have found the line hung up after this pass checked it:
    // the next pass ends the call at once.
    if (Session().Caller.LocalMode == 0 && ComCarrierLost()) return;
    const int64_t nowMs = MillisecondsSinceMidnight();
    const auto now = static_cast<int32_t>(nowMs / 1000);
    int64_t dueSecs = SecondsUntilStatusRefresh(now);
    dueSecs = std::min<int64_t>(dueSecs, SecondsUntilTimeCheckDue(now));
    if (dueSecs <= 0) return;  // the time checks have work now: the next pass at once
    if (timeLimit != 0) {
        const int32_t elapsed = ElapsedAcrossMidnight(startTime, now, kSecondsPerDay);
        dueSecs = std::min<int64_t>(dueSecs, std::max<int64_t>(1, timeLimit + 1 - elapsed));
    }
    int timeoutMs = static_cast<int>(dueSecs * 1000 - nowMs % 1000);
    if (timeoutMs <= 0) timeoutMs = 1;
    const int keyDeadline = LocalKeyboard().PendingDeadlineMs();
    if (keyDeadline >= 0) timeoutMs = std::max(1, std::min(timeoutMs, keyDeadline));
    CurrentPlatform().waiter->Wait(timeoutMs, true, Session().Caller.LocalMode == 0);
}

}  // namespace

int32_t ComputeKeyCode(std::string_view Key) {
    const int first = Key.size() > 0 ? static_cast<unsigned char>(Key[0]) : 0;
    const int second = Key.size() > 1 ? static_cast<unsigned char>(Key[1]) : 0;
    return first + 256 * second;
}

InputResult GetInput(const InputOptions& Options) {
    SessionState& s = Session();
    // The idle clock is not restarted here: it runs from the last key (or
    // the session start) across prompts, so an idle caller is timed out.
    const int32_t startTime = SecondsSinceMidnight();
    const int64_t timeLimit = std::llabs(static_cast<int64_t>(Options.TimeoutSecs));

    DisplayText(Options.Prompt, {.Foreground = Options.PromptForeground,
                                 .Background = Options.PromptBackground,
                                 .Row = Options.Row,
                                 .Column = Options.Column,
                                 .ColorCodes = true});
    // The echo, and so the first row of a wrapped input, begins where the
    // prompt ended.
    InputLine line(Options, s.CursorColumn);

    // The second the status line was last refreshed on: once in each
    // refresh second, however many passes fall in it. (An idle prompt has
    // no pass between two refresh seconds.)
    int32_t statusShownAt = -1;
    for (;;) {
        DeliverCarrierLostEvent();
        CheckTimeLimits(s.LastKeyTime);

        const int32_t second = SecondsSinceMidnight();
        if (second % kStatusRefreshSecs == 0 && second != statusShownAt) {
            ShowStatusLine();
            statusShownAt = second;
        }

        if (s.Caller.LocalMode == 0 && ComCarrierLost()) HandleCarrierLoss();

        // A caller's byte is only ever text or editing: it never reaches the
        // sysop keys, whatever sequence the caller's terminal sends.
        int callerChar = 0;
        if (s.Caller.LocalMode == 0) callerChar = NextCallerChar();
        const std::string localKey = LocalKeyboard().ReadKey();
        const bool haveLocal = !localKey.empty();
        const int localChar = haveLocal ? static_cast<unsigned char>(localKey[0]) : 0;

        if (Erases(callerChar) || Erases(localChar)) {
            line.Erase();
        } else if (callerChar == kCarriageReturn || localChar == kCarriageReturn) {
            s.LastKeyTime = SecondsSinceMidnight();
            break;
        } else if ((callerChar > 31 || localChar > 31) && callerChar <= 127 && localChar <= 127) {
            // The sysop's key wins a tie; an extended or control key of the
            // sysop does not push a printable caller character aside.
            const char typed = static_cast<char>(Printable(localChar) ? localChar : callerChar);
            if (line.Accept(typed)) break;
        }

        if (haveLocal) {
            s.LastKeyTime = SecondsSinceMidnight();
            HandleSysopKey(ComputeKeyCode(localKey));
            if (localKey.size() == 1 && localChar == kEscape && s.ChatActive == 1) return {.Text = s.Esc};
        }

        if (timeLimit != 0 && ElapsedSince(startTime) > timeLimit) return {.TimedOut = true};

        if (callerChar == 0 && !haveLocal) WaitForNextPass(startTime, timeLimit);
    }

    if (s.SkipInputNewLine == 1) {
        s.SkipInputNewLine = 0;
    } else {
        NewLines(1);
    }
    return {.Text = line.Joined()};
}

}  // namespace kestrel
