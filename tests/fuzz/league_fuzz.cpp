// SPDX-License-Identifier: GPL-2.0-or-later
// The league's readers of outside text: a packet from another BBS, the
// member list, the set-up file, the stored state and inbound file names.
// The first byte chooses the reader, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "league/config.h"
#include "league/members.h"
#include "league/packet.h"
#include "league/standings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    if (size < 1 || size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> problems;
    switch (data[0] % 5) {
    case 0: {
        const ReadPacketResult read = ReadPacket(text);
        // What the signature covers lies inside the bytes read.
        if (read.fault == PacketFault::None && read.signedPart.size() >= text.size()) __builtin_trap();
        break;
    }
    case 1: (void)ParseMemberList(text, problems); break;
    case 2: (void)ParseLeagueConfig(text, "/door", problems); break;
    case 3: {
        // What is stored reads back as the same state.
        const LeagueState state = ParseLeagueState(text, problems);
        std::vector<std::string> again;
        if (LeagueStateText(ParseLeagueState(LeagueStateText(state), again)) != LeagueStateText(state)) {
            __builtin_trap();
        }
        break;
    }
    default: {
        FtnAddress origin;
        uint64_t sequence = 0;
        if (ParsePacketFileName(text, origin, sequence) && PacketFileName(origin, sequence).size() != text.size()) {
            __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
