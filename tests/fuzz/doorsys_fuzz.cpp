// DOOR.SYS, and USERINFO.DAT with the DOOR.SYS beside it. The first byte
// chooses the format; for USERINFO.DAT the rest is DOOR.SYS, "@@@@", then
// USERINFO.DAT (a missing part is a missing file).
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel::fuzz;
    if (size < 1 || size > 65536) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    DropSession session;
    if (data[0] % 2 == 0) {
        session.dropFile = "DOOR.SYS";
        session.files["DOOR.SYS"] = std::string(rest);
    } else {
        session.dropFile = "USERINFO.DAT";
        const auto parts = SplitParts(rest, 2);
        session.files["DOOR.SYS"] = parts[0];
        if (parts.size() > 1) session.files["USERINFO.DAT"] = parts[1];
    }
    RunDropSession(session);
    return 0;
}
