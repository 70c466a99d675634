// SPDX-License-Identifier: GPL-2.0-or-later
// DOOR.SYS, and USERINFO.DAT with the DOOR.SYS beside it. The first byte
// chooses the format; for USERINFO.DAT the rest is DOOR.SYS, "@@@@", then
// USERINFO.DAT (a missing part is a missing file).
#include "fuzz_harness.h"

namespace {

// Line 17 goes back as characters 1-2, "-", characters 4-5, "-" and the last
// two characters of what was read: a date that is not a date grows on every
// session ("" gives "--", then "-----"), so it is left out of comparisons.
std::string WithoutLine17(const std::string& name, const std::string& contents) {
    if (name != "DOOR.SYS") return contents;
    std::string result;
    size_t from = 0;
    for (int n = 1; from < contents.size(); ++n) {
        size_t end = contents.find("\r\n", from);
        end = end == std::string::npos ? contents.size() : end + 2;
        result += n == 17 ? std::string("\r\n") : contents.substr(from, end - from);
        from = end;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel::fuzz;
    if (size < 1 || size > 65536) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    DropSession session;
    if (data[0] % 2 == 0) {
        session.dropFile = "DOOR.SYS";
        session.files["DOOR.SYS"] = std::string(rest);
        session.normalise = WithoutLine17;
    } else {
        session.dropFile = "USERINFO.DAT";
        const auto parts = SplitParts(rest, 2);
        session.files["DOOR.SYS"] = parts[0];
        if (parts.size() > 1) session.files["USERINFO.DAT"] = parts[1];
    }
    RunDropSession(session);
    return 0;
}
