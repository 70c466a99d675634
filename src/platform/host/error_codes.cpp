// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/error_codes.h"

#include <array>
#include <utility>

namespace kestrel {

namespace {

constexpr std::array<std::pair<ErrorCode, const char*>, 13> kErrorMessages = {{
    {ErrorCode::IllegalFunctionCall, "Illegal Function Call"},
    {ErrorCode::Overflow, "Overflow"},
    {ErrorCode::OutOfMemory, "Out of Memory"},
    {ErrorCode::FileNotFound, "File not found"},
    {ErrorCode::DeviceIoError, "Device I/O Error"},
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
