// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's line with its telnet and character-set layers: the first byte
// chooses telnet (bit 0) and UTF-8 (bit 1), the rest arrives burst by burst,
// split at each "@@@@". The base line reads a burst as the socket line does,
// up to 512 bytes a read into its own buffer. Rules, a broken one aborts:
//   - the door hears "nothing ready" only when no layer holds a byte it read:
//     the base line's buffer is empty and the stack says it holds nothing
//     (else the door would sleep in poll() with keys in its own memory);
//   - a wake with bytes still in the system takes at least one of them;
//   - one call never takes more than a bounded share of a flood;
//   - every answer the door sends the client is a whole IAC verb option
//     triple of WILL, WONT, DO or DONT;
//   - a code page 437 caller without telnet gets every byte as it came.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_harness.h"
#include "platform/line/line_stack.h"

namespace {

constexpr size_t kReadSize = 512;
// What one call may take: the character set's limit of bytes, each behind
// at most the telnet layer's limit of commands and what a read or two left.
constexpr size_t kMostTakenPerCall = 64 * (4096 + 2 * kReadSize);

// The system's side of the line (what poll() sees) and the base line's
// buffer of what it has read.
class Reads final : public kestrel::CallerLine {
public:
    void ComOpen(const kestrel::ComOpenOptions&, int16_t&) override {}
    void ComClose() override {}
    void ComPurgeInput() override {
        system.clear();
        held.clear();
    }
    int ComCharReady() override {
        if (held.empty() && !system.empty()) {
            const size_t n = std::min(kReadSize, system.size());
            held = system.substr(0, n);
            system.erase(0, n);
        }
        return held.empty() ? 0 : 1;
    }
    int ComReadChar() override {
        if (!ComCharReady()) return 0;
        ++taken;
        const auto byte = static_cast<unsigned char>(held[0]);
        held.erase(0, 1);
        return byte;
    }
    int ComCarrierLost() override { return 0; }
    bool ComSend(std::string_view bytes) override {
        sent += bytes;
        return true;
    }
    int Fd() const override { return -1; }
    bool HoldsReceivedBytes() const override { return !held.empty(); }

    std::string system;
    std::string held;
    std::string sent;
    size_t taken = 0;
};

[[noreturn]] void Broken(const char* rule) {
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

void CheckAnswers(const std::string& sent) {
    if (sent.size() % 3 != 0) Broken("answers come as whole triples");
    for (size_t i = 0; i < sent.size(); i += 3) {
        const auto iac = static_cast<unsigned char>(sent[i]);
        const auto verb = static_cast<unsigned char>(sent[i + 1]);
        if (iac != 255 || verb < 251 || verb > 254) Broken("an answer is IAC WILL/WONT/DO/DONT option");
    }
}

// The door's reading of one burst: it reads while something is ready and
// sleeps in poll() when nothing is, which wakes it at once while the
// system still has bytes.
void ReadUntilAsleep(kestrel::CallerLineStack& line, Reads& below, std::string& received) {
    for (;;) {
        const size_t before = below.taken;
        const bool ready = line.ComCharReady() != 0;
        if (ready) received += static_cast<char>(line.ComReadChar());
        if (below.taken - before > kMostTakenPerCall) Broken("one call takes a bounded share");
        if (ready) continue;
        if (!below.held.empty() || line.HoldsReceivedBytes()) Broken("nothing ready while a layer holds bytes");
        if (below.system.empty()) return;
        if (below.taken == before) Broken("a wake with bytes in the system takes one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    if (size < 1 || size > 65536) return 0;
    const bool telnet = (data[0] & 1) != 0;
    const bool utf8 = (data[0] & 2) != 0;
    Reads below;
    CallerLineStack line(below, nullptr);
    line.SetTelnet(telnet);
    line.SetCharset(utf8 ? Charset::Utf8 : Charset::Cp437);
    std::string arrived;
    std::string received;
    for (const std::string& burst :
         fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 64)) {
        below.system += burst;
        arrived += burst;
        ReadUntilAsleep(line, below, received);
    }
    if (telnet) CheckAnswers(below.sent);
    if (!telnet && !utf8 && received != arrived) Broken("a code page 437 caller's bytes pass unchanged");
    return 0;
}
