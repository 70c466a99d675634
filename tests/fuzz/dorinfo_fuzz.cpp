// SPDX-License-Identifier: GPL-2.0-or-later
// DORINFOx.DEF, CHAIN.TXT and GTUSER.BBS. The first byte chooses the format
// (and for DORINFOx.DEF the character x); for GTUSER.BBS the rest is the
// file, "@@@@", then the configuration lines that give the port and node.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel::fuzz;
    if (size < 1 || size > 65536) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char kNodeCharacters[] = {'1', '2', '9', 'A'};
    DropSession session;
    switch (data[0] % 3) {
    case 0:
        session.dropFile = std::string("DORINFO") + kNodeCharacters[data[0] / 3 % 4] + ".DEF";
        session.files[session.dropFile] = std::string(rest);
        break;
    case 1:
        session.dropFile = "CHAIN.TXT";
        session.files[session.dropFile] = std::string(rest);
        break;
    default: {
        session.dropFile = "GTUSER.BBS";
        const auto parts = SplitParts(rest, 2);
        session.files[session.dropFile] = parts[0];
        if (parts.size() > 1) session.configurationRest = parts[1];
        break;
    }
    }
    RunDropSession(session);
    return 0;
}
