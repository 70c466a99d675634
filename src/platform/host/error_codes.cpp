// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/error_codes.h"

#include <array>
#include <utility>

namespace kestrel {

namespace {

constexpr std::array<std::pair<ErrorCode, const char*>, 31> kErrorMessages = {{
    {ErrorCode::NextWithoutFor, "NEXT without FOR"},
    {ErrorCode::SyntaxError, "Syntax Error"},
    {ErrorCode::ReturnWithoutGosub, "RETURN without GOSUB"},
    {ErrorCode::OutOfData, "Out of DATA"},
    {ErrorCode::IllegalFunctionCall, "Illegal Function Call"},
    {ErrorCode::Overflow, "Overflow"},
    {ErrorCode::OutOfMemory, "Out of Memory"},
    {ErrorCode::SubscriptOutOfRange, "Subscript out of range"},
    {ErrorCode::DuplicateDefinition, "Duplicate Definition"},
    {ErrorCode::DivisionByZero, "Division by Zero"},
    {ErrorCode::TypeMismatch, "Type Mismatch"},
    {ErrorCode::OutOfStringSpace, "Out of String Space"},
    {ErrorCode::DeviceTimeout, "Device Timeout"},
    {ErrorCode::ForWithoutNext, "FOR without NEXT"},
    {ErrorCode::WhileWithoutWend, "WHILE without WEND"},
    {ErrorCode::WendWithoutWhile, "WEND without WHILE"},
    {ErrorCode::FieldOverflow, "FIELD overflow"},
    {ErrorCode::BadFileNumber, "Bad File Number"},
    {ErrorCode::FileNotFound, "File not found"},
    {ErrorCode::BadFileMode, "Bad File Mode"},
    {ErrorCode::FileAlreadyOpen, "File already OPEN"},
    {ErrorCode::DeviceIoError, "Device I/O Error"},
    {ErrorCode::FileAlreadyExists, "File Already Exists"},
    {ErrorCode::DiskFull, "Disk Full"},
    {ErrorCode::InputPastEnd, "Input Past End"},
    {ErrorCode::BadRecordNumber, "Bad record number"},
    {ErrorCode::BadFileName, "Bad file name"},
    {ErrorCode::DeviceUnavailable, "Device unavailable"},
    {ErrorCode::PermissionDenied, "Permission denied"},
    {ErrorCode::PathFileAccessError, "Path/File access error"},
    {ErrorCode::PathNotFound, "Path not found"},
}};

}  // namespace

std::string ErrorMessage(ErrorCode code) {
    for (const auto& [known, message] : kErrorMessages) {
        if (known == code) return message;
    }
    return "Undefined error";
}

}  // namespace kestrel
