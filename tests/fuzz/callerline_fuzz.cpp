// The caller's line with its telnet and character-set layers: the first byte
// chooses telnet (bit 0) and UTF-8 (bit 1), the rest arrives read by read,
// split at each "@@@@". Rules, a broken one aborts:
//   - every answer the door sends the client is a whole IAC verb option
//     triple of WILL, WONT, DO or DONT;
//   - one read of the door never takes more than a bounded share of a flood;
//   - a code page 437 caller without telnet gets every byte as it came.
#include <cstdio>
#include <cstdlib>

#include "fuzz_harness.h"
#include "platform/caller_line.h"

namespace {

// The bytes of the scripted reads, one read at a time.
class Reads final : public kestrel::SerialPort {
public:
    void ComOpen(int, int16_t&, int, int, int32_t, int, int) override {}
    void ComClose() override {}
    void ComPurgeInput() override { pending.clear(); }
    int ComCharReady() override { return pending.empty() ? 0 : 1; }
    int ComReadChar() override {
        if (pending.empty()) return 0;
        ++taken;
        const auto byte = static_cast<unsigned char>(pending[0]);
        pending.erase(0, 1);
        return byte;
    }
    int ComCarrierLost() override { return 0; }
    bool ComSend(std::string_view bytes) override {
        sent += bytes;
        return true;
    }
    int Fd() const override { return -1; }

    std::string pending;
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
    for (const std::string& read : fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 64)) {
        below.pending += read;
        arrived += read;
        for (int calls = 0; calls < 100000 && !below.pending.empty(); ++calls) {
            const size_t before = below.taken;
            if (line.ComCharReady()) received += static_cast<char>(line.ComReadChar());
            if (below.taken - before > (1u << 18)) Broken("one read takes a bounded share");
        }
    }
    if (telnet) CheckAnswers(below.sent);
    if (!telnet && !utf8 && received != arrived) Broken("a code page 437 caller's bytes pass unchanged");
    return 0;
}
