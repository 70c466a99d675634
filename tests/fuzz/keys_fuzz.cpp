// SPDX-License-Identifier: GPL-2.0-or-later
// The sysop keyboard's key decoder fed the same bytes three ways, all at one
// moment: in one piece, in pieces cut where the input says, and byte by byte,
// taking every key that is ready after each piece (as the door does after
// each read). Then the escape delay passes and the rest is taken. Rules, a
// broken one aborts:
//   - the three ways give the same keys in the same order;
//   - no key is ever empty;
//   - when no key is ready the decoder does not say one is (a deadline of 0
//     with no key would make the door's wait spin);
//   - once the escape delay has passed everything is decided: nothing is
//     left pending.
//
// An input: byte 0 says how many of the following bytes (byte 0 % 16) are
// piece lengths; those lengths are used in turn, again and again, to cut the
// rest, which is what the terminal sends. A length of 0 feeds an empty piece.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

constexpr int64_t kNowMs = 1'000'000;

[[noreturn]] void Broken(const char* rule) {
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

void TakeReady(kestrel::KeyDecoder& decoder, int64_t nowMs, std::vector<std::string>& keys) {
    for (;;) {
        std::string key = decoder.Next(nowMs);
        if (key.empty()) break;
        keys.push_back(std::move(key));
    }
    const int deadline = decoder.PendingDeadlineMs(nowMs);
    if (decoder.Empty() ? deadline != -1 : deadline <= 0) Broken("no key ready and a deadline of 0");
}

// Feeds the pieces, taking the keys after each, then lets the delay pass.
std::vector<std::string> Decode(const std::vector<std::string_view>& pieces) {
    kestrel::KeyDecoder decoder;
    std::vector<std::string> keys;
    for (std::string_view piece : pieces) {
        decoder.Feed(piece, kNowMs);
        TakeReady(decoder, kNowMs, keys);
    }
    TakeReady(decoder, kNowMs + kestrel::KeyDecoder::kEscapeDelayMs, keys);
    if (!decoder.Empty()) Broken("everything is decided once the escape delay has passed");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const size_t cuts = std::min<size_t>(data[0] % 16, size - 1);
    const std::vector<size_t> lengths(data + 1, data + 1 + cuts);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);

    const std::vector<std::string> whole = Decode({bytes});

    std::vector<std::string_view> cut;
    size_t at = 0;
    for (size_t piece = 0; at < bytes.size(); ++piece) {
        const size_t length = lengths.empty() ? bytes.size() : std::min(lengths[piece % lengths.size()], bytes.size() - at);
        // Only zero lengths would never finish: the rest is one piece then.
        if (piece > bytes.size() + lengths.size()) {
            cut.push_back(bytes.substr(at));
            break;
        }
        cut.push_back(bytes.substr(at, length));
        at += length;
    }
    if (Decode(cut) != whole) Broken("pieces cut where the input says give the keys one piece gives");

    std::vector<std::string_view> single;
    for (size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
    if (Decode(single) != whole) Broken("bytes one by one give the keys one piece gives");
    return 0;
}
