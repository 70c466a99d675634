// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-size records read and written at an offset inside an existing file,
// which never grows or shrinks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/file_errors.h"

namespace kestrel {

// Writes bytes at an offset inside an existing file without truncating or
// extending it. A failed result carries the error code (BadRecordNumber when
// the range lies outside the file) and the failure.
FileResult WriteInPlace(std::string_view dosPath, long offset, std::string_view bytes);

// Reads length bytes at an offset of the file (to put them back should a
// later step fail). A failed result carries the error code (BadRecordNumber
// when the range lies outside the file) and the failure.
FileResult ReadInPlace(std::string_view dosPath, long offset, size_t length, std::string& bytes);

// True when the range lies inside one page of the system's file cache: a
// write of it is then done whole or not at all, however the writer is
// killed (the kernel stops a killed writer only between pages).
bool WithinOnePage(long offset, size_t length);

// Succeeds when WriteInPlace can be expected to succeed: the file opens for
// writing and holds the whole range; else fails with the reason.
FileResult CheckWritableInPlace(std::string_view dosPath, long offset, size_t length);

}  // namespace kestrel
