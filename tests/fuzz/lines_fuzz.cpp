// SPDX-License-Identifier: GPL-2.0-or-later
// CALLINFO.BBS, SFDOORS.DAT and TRIBBS.SYS: the first byte chooses the
// format, the rest is the file.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel::fuzz;
    if (size < 1 || size > 65536) return 0;
    static const char* const kNames[] = {"CALLINFO.BBS", "SFDOORS.DAT", "TRIBBS.SYS"};
    DropSession session;
    session.dropFile = kNames[data[0] % 3];
    session.files[session.dropFile] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    RunDropSession(session);
    return 0;
}
