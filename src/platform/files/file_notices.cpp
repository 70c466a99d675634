// SPDX-License-Identifier: GPL-2.0-or-later
// Where the notices about files go.
#include "platform/files/file_notices.h"

#include <string>

#include "platform/host/error_output.h"

namespace kestrel {

namespace {

std::function<void(std::string_view)>& NoticeHandler() {
    static std::function<void(std::string_view)> handler;
    return handler;
}

}  // namespace

void SetFileNoticeHandler(std::function<void(std::string_view)> handler) { NoticeHandler() = std::move(handler); }

void FileNotice(std::string_view text) {
    if (NoticeHandler()) {
        NoticeHandler()(text);
    } else {
        WriteStandardError(std::string(text) + "\n");
    }
}

}  // namespace kestrel
