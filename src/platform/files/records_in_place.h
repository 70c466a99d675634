// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-size records read and written at an offset inside an existing file,
// which never grows or shrinks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host/error_codes.h"

namespace kestrel {

// Writes bytes at an offset inside an existing file without truncating or
// extending it. Returns None or an error code (BadRecordNumber when the range
// lies outside the file).
ErrorCode WriteInPlace(std::string_view dosPath, long offset, std::string_view bytes);

// Reads length bytes at an offset of the file (to put them back should a
// later step fail). Returns None or an error code (BadRecordNumber when the
// range lies outside the file).
ErrorCode ReadInPlace(std::string_view dosPath, long offset, size_t length, std::string& bytes);

// None when WriteInPlace can be expected to succeed: the file opens for
// writing and holds the whole range; else an error code.
ErrorCode CheckWritableInPlace(std::string_view dosPath, long offset, size_t length);

}  // namespace kestrel
