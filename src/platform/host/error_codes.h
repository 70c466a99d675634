// SPDX-License-Identifier: GPL-2.0-or-later
// The door's run-time error numbers and their messages, in one place. The
// numbers are the ones the error log (PORTCO.ERR) and the sysop have always
// seen, so they never change; a new error gets a new number and a message.
#pragma once

#include <string>

namespace kestrel {

enum class ErrorCode : int {
    None = 0,
    NextWithoutFor = 1,
    SyntaxError = 2,
    ReturnWithoutGosub = 3,
    OutOfData = 4,
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DuplicateDefinition = 10,
    DivisionByZero = 11,
    TypeMismatch = 13,
    OutOfStringSpace = 14,
    DeviceTimeout = 24,
    ForWithoutNext = 26,
    WhileWithoutWend = 29,
    WendWithoutWhile = 30,
    FieldOverflow = 50,
    BadFileNumber = 52,
    FileNotFound = 53,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    FileAlreadyExists = 58,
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

// The message shown for an error ("Undefined error" for a number without one).
std::string ErrorMessage(ErrorCode code);

}  // namespace kestrel
