// SPDX-License-Identifier: GPL-2.0-or-later
// The one record of named variables shared by the framework, the drop-file
// readers and writers and the game. There is exactly one instance (Session()).
//
// Types follow the door's conventions: "integer" fields are 16-bit signed,
// "long" fields 32-bit signed, strings hold code page 437 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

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
    std::string DropFilePath;
    std::string BbsName;
    std::string SysopFirstName;
    std::string SysopLastName;
    std::string SysopName;
    int16_t UseFossil = 0;
    int16_t IrqNumber = 0;
    // The configuration file stays open after start-up so the game can read
    // its own items from it; the game closes it.
    std::shared_ptr<LineReader> ConfigurationFile;
    // Set when the command line held "LOCAL" (a sysop's local run).
    bool StartedLocal = false;

    // Connection.
    int16_t LocalMode = 0;
    int16_t ComPort = 0;
    std::string ComPortText;
    std::string ConnectBaud;
    std::string ConnectBaudText;
    std::string LockedBaud;
    int16_t FossilStatus = 0;
    int16_t NodeNumber = 0;
    int16_t DropFileKind = 0;
    int16_t ErrorCorrecting = 0;
    // DOOR32.SYS's comm type (0 local, 1 serial, 2 telnet socket; -1 when
    // no drop file said) and the inherited descriptor of types 1 and 2.
    int16_t CommType = -1;
    int32_t CommHandle = -1;
    // The drop file says the caller's terminal is UTF-8.
    bool DropFileSaysUtf8 = false;
    // The sysop asked for the caller's character set to be found out
    // during the ANSI detection.
    bool ProbeCharset = false;

    // Terminal and screens.
    int16_t LocalScreenOn = 0;
    int16_t AnsiDetected = 0;
    int16_t AnsiGraphics = 0;
    // The drop file's own graphics flag, kept for the terminal that does
    // not answer the cursor query (the game overwrites AnsiGraphics).
    bool DropFileSaysAnsi = false;
    // The background of the last clear, when it reached the caller as a form
    // feed because the terminal was not yet known to be ANSI; -1 otherwise.
    int16_t FormFeedClearBackground = -1;
    // While the sysop has the local screen off (F9), the door goes on drawing
    // its local copy here, so that the screen comes back as it stands.
    std::shared_ptr<LocalConsole> ScreenWhileOff;
    std::string GraphicsMode;
    int16_t ScreenLength = 0;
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

    // Sysop flags.
    int16_t PrinterOn = 0;
    int16_t PageBell = 0;
    int16_t CallerAlarm = 0;
    std::string SysopNextFlag;

    // Time keeping.
    int16_t ProgramStartMinute = 0;
    std::string TimeOfCall;
    int16_t CallStartMinute = 0;
    int16_t MinutesLeft = 0;
    int16_t MinutesDeducted = 0;
    int16_t MinutesInDoor = 0;
    int16_t MinutesOnline = 0;
    int16_t MinutesRemaining = 0;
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

    // Caller data.
    std::string UserName;
    std::string FirstName;
    std::string Alias;
    std::string Location;
    std::string HomePhone;
    std::string WorkPhone;
    std::string Password;
    int32_t SecurityLevel = 0;
    int16_t TimesOn = 0;
    std::string LastDateCalled;
    int16_t UserRecordNumber = 0;
    int32_t TotalUploads = 0;
    int32_t TotalDownloads = 0;
    int32_t TotalKUploaded = 0;
    int32_t TotalKDownloaded = 0;
    int32_t DailyDownloadK = 0;
    int32_t MaxDailyDownloadK = 0;
    int32_t FilesDownloadedToday = 0;
    int16_t MaxDailyFiles = 0;
    int16_t TimeCredits = 0;
    int16_t DoorsOpened = 0;
    int16_t MessagesLeft = 0;
    int16_t DataBits = 0;
    int16_t DefaultColor = 0;
    std::string ExpertMode;
    std::string ConferencesRegistered;
    std::string ConferenceExited;
    std::string ExpirationDate;
    std::string DefaultProtocol;
    std::string Birthday;
    std::string MainDirPath;
    std::string GenDirPath;
    std::string SysopNameFromDropFile;
    std::string EventTime;
    std::string AnsiSupportedText;
    std::string RecordLockingText;
    std::string LastNewFilesScan;
    std::string TimeOfLastCall;
    std::string Comment;

    // Drop-file carry-over: lines not interpreted, indexed by line number 1..52.
    std::array<std::string, 53> KeptLines;

    // PCBoard family.
    std::string PcboardSysRecord;  // 128 bytes
    std::string UsersFileRecord;   // 400 bytes
    std::string UsersSysRecord;    // 258 bytes
    std::string PcboardDatPath;
    std::string UsersFilePath;
    int16_t MinutesUsedToday = 0;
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
