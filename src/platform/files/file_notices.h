// SPDX-License-Identifier: GPL-2.0-or-later
// Notices for the sysop about files (not errors): they go to the handler the
// door sets, else to standard error.
#pragma once

#include <functional>
#include <string_view>

namespace kestrel {

// A notice for the sysop about a file (not an error): goes to the handler
// the door sets, else to standard error.
void FileNotice(std::string_view text);
void SetFileNoticeHandler(std::function<void(std::string_view)> handler);

}  // namespace kestrel
