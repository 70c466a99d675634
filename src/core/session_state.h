// SPDX-License-Identifier: GPL-2.0-or-later
// The one record of named variables shared by the framework and the game;
// the caller's record (caller_record.h) is the part the drop files see.
// There is exactly one instance (Session()).
//
// Types follow the door's conventions: "integer" fields are 16-bit signed,
// "long" fields 32-bit signed, strings hold code page 437 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/caller_record.h"

namespace kestrel {

class LineReader;
class LocalConsole;

struct SessionState {
    // Constants, set by start-up.
    std::string CrLf;
    std::string Esc;

    // Door identity, set by the game before StartSession.
    std::string ProgramName;
    std::string ProgramVersion;
    int16_t InactivityTimeoutSecs = 0;

    // Configuration and command line.
    std::string CommandLine;
    std::string BbsName;
    std::string SysopFirstName;
    std::string SysopLastName;
    int16_t UseFossil = 0;
    int16_t IrqNumber = 0;
    // The configuration file stays open after start-up so the game can read
    // its own items from it; the game closes it.
    std::shared_ptr<LineReader> ConfigurationFile;
    // Set when the command line held "LOCAL" (a sysop's local run).
    bool StartedLocal = false;

    // Connection.
    int16_t FossilStatus = 0;
    int16_t DropFileKind = 0;
    // The sysop asked for the caller's character set to be found out
    // during the ANSI detection.
    bool ProbeCharset = false;

    // Terminal and screens.
    // The drop file's own graphics flag, kept for the terminal that does
    // not answer the cursor query (the game overwrites AnsiGraphics).
    bool DropFileSaysAnsi = false;
    // The background of the last clear, when it reached the caller as a form
    // feed because the terminal was not yet known to be ANSI; -1 otherwise.
    int16_t FormFeedClearBackground = -1;
    // While the sysop has the local screen off (F9), the door goes on drawing
    // its local copy here, so that the screen comes back as it stands.
    std::shared_ptr<LocalConsole> ScreenWhileOff;
    int16_t CursorRow = 0;
    int16_t CursorColumn = 0;
    int16_t SuppressColorCodes = 0;
    int16_t StatusHelpShown = 0;
    // The minute of the day whose time values the status refresh last
    // worked out (-1: none yet), and the status rows 24 and 25 as it drew
    // them, so that a refresh that would draw the same again need not wake
    // the door.
    int32_t StatusMinute = -1;
    std::array<uint16_t, 160> StatusRowsDrawn{};

    // Time keeping.
    int16_t ProgramStartMinute = 0;
    int16_t MinutesInDoor = 0;
    int32_t LastKeyTime = 0;
    // The door's steady clock (SecondsSinceMidnight): the monotonic clock
    // plus this offset gives the time of day; set once per session.
    bool SteadyClockStarted = false;
    int64_t SteadyClockOffsetMs = 0;
    // How long each Pause lasts, as a percentage of its full length
    // (KESTREL_PAUSES); what is sent between the pauses stays the same.
    int16_t PausePercent = 100;

    // Input.
    // Only NewLines looks at it: a line that is just a carriage return
    // sends no extra line end at the bottom.
    std::string InputText;
    int16_t ChatActive = 0;
    int16_t SkipInputNewLine = 0;
    // How far an escape sequence from the caller's terminal has come; it
    // may be split across reads and across prompts (input.cpp).
    int16_t CallerSequenceStage = 0;

    // What the drop file fills and the session end writes back.
    CallerRecord Caller;
};

// The single instance for the whole run.
SessionState& Session();

// Puts every field back to its program-start value (zero or empty). Tests use
// it to start each session afresh.
void ResetSession();

// The time of day on the door's steady clock: the wall clock as it was when
// the session's clock started, carried on by the monotonic clock. Idle times,
// time limits and minutes used are worked out on it, so a step of the wall
// clock (a DST change, NTP, a sysop setting the clock) neither times a caller
// out nor takes or gives him minutes.
int32_t SecondsSinceMidnight();
int16_t MinuteOfDay();
int64_t MillisecondsSinceMidnight();
// Starts the steady clock from the wall clock now; start-up calls it, and the
// first reading of an unstarted clock does.
void StartSteadyClock();
// The wall clock's text "hh:mm:ss" and date text "mm-dd-yyyy": what screens
// and drop files show.
std::string TimeText();
std::string DateText();

// Waits Seconds x 18 ticks of 1/18.2 s (at PausePercent of that). A lost
// carrier is noticed while waiting. Not cut short by a key.
void Pause(int Seconds);

}  // namespace kestrel
