// SPDX-License-Identifier: GPL-2.0-or-later
// The door's run-time error numbers and their messages, and the numbers of
// the places they happen at, in one place. The numbers are the ones the
// error log (PORTCO.ERR) and the sysop have always seen, so they never
// change; a new error gets a new number and a message.
#pragma once

#include <string>

namespace kestrel {

enum class ErrorCode : int {
    None = 0,
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEnd = 62,
    BadRecordNumber = 63,
    BadFileName = 64,
    TooManyFiles = 67,  // has no message of its own: shown as "Undefined error"
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The number as written in the error log.
constexpr int ErrorNumber(ErrorCode code) { return static_cast<int>(code); }

// Where the door was when an error ended it: the "in Line" number of the
// error log. The numbers are the ones the log and the sysop have always
// seen, so they never change; the places the log has never told apart
// share 0.
enum class ErrorPlace : int {
    Configuration = 0,  // the configuration file
    ComPort = 0,        // opening the COM port or the caller's line
    DisplayFile = 0,    // a screen shown from a file
    ScoreFile = 0,      // reading the leader board's score file
    PlayLog = 0,        // reading the play log
    RandomSource = 0,   // the dice's random source
    UsersSys = 0,       // USERS.SYS and the PCBoard files beside it
    CallInfo = 20,      // CALLINFO.BBS
    DoorSys = 30,       // DOOR.SYS
    Door32Sys = 32,     // DOOR32.SYS
    DorInfo = 40,       // DORINFOx.DEF
    GtUser = 45,        // GTUSER.BBS
    PcboardSys = 50,    // PCBOARD.SYS and the PCBoard files it names
    TriBbs = 73,        // TRIBBS.SYS
    UserInfo = 75,      // USERINFO.DAT
    CallerLine = 90,    // a caller's line that cannot be used
    SfDoors = 120,      // SFDOORS.DAT
    Chain = 130,        // CHAIN.TXT
};

// The place's number as written in the error log.
constexpr int PlaceNumber(ErrorPlace place) { return static_cast<int>(place); }

// The message shown for an error ("Undefined error" for a number without one).
std::string ErrorMessage(ErrorCode code);

}  // namespace kestrel
