// SPDX-License-Identifier: GPL-2.0-or-later
// DOOR32.SYS: the whole input is the file. Read only: a session must leave
// it exactly as the BBS wrote it.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel::fuzz;
    if (size > 65536) return 0;
    DropSession session;
    session.dropFile = "DOOR32.SYS";
    session.files["DOOR32.SYS"] = std::string(reinterpret_cast<const char*>(data), size);
    RunDropSession(session);
    return 0;
}
