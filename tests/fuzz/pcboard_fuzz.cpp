// SPDX-License-Identifier: GPL-2.0-or-later
// PCBOARD.SYS and USERS.SYS with the BBS user file found through
// PCBOARD.DAT. The first byte chooses the drop file and a change of the
// security level during the session; the rest is
// PCBOARD.SYS, "@@@@", the user file, "@@@@", USERS.SYS, "@@@@", PCBOARD.DAT.
// A missing part is a missing file, except PCBOARD.DAT, which is then a
// complete one. PCBOARD.DAT's line 29 always names the user file "USERS" in
// the scratch directory, so that the write-back cannot be sent elsewhere.
#include "fuzz_harness.h"

#include "platform/files/line_readers.h"

namespace {

std::string PcboardDat(const std::string* given) {
    std::vector<std::string> lines;
    if (given) {
        auto reader = kestrel::LineReader::FromText(*given);
        std::string line;
        while (reader->ReadLine(line)) lines.push_back(line);
    } else {
        lines.assign(119, "");
    }
    if (lines.size() >= 29) lines[28] = "USERS";
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel::fuzz;
    if (size < 1 || size > 65536) return 0;
    const auto parts = SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 4);
    DropSession session;
    session.dropFile = data[0] % 2 == 0 ? "PCBOARD.SYS" : "USERS.SYS";
    // The sysop may have raised or lowered the level past what the user
    // file's byte holds.
    static const int32_t kSecurityChanges[] = {0, 1, 250, -300};
    session.securityChange = kSecurityChanges[data[0] / 2 % 4];
    session.files["PCBOARD.SYS"] = parts[0];
    if (parts.size() > 1) session.files["USERS"] = parts[1];
    if (parts.size() > 2) session.files["USERS.SYS"] = parts[2];
    session.files["PCBOARD.DAT"] = PcboardDat(parts.size() > 3 ? &parts[3] : nullptr);
    RunDropSession(session);
    return 0;
}
