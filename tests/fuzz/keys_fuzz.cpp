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
// The input is cut as cut_input.h says.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "cut_input.h"
#include "platform/terminal/key_decoder.h"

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
    const std::optional<kestrel::fuzz::CutInput> input = kestrel::fuzz::ReadCutInput(data, size);
    if (!input) return 0;
    const std::string_view bytes = input->bytes;

    const std::vector<std::string> whole = Decode({bytes});
    if (Decode(input->pieces) != whole) Broken("pieces cut where the input says give the keys one piece gives");

    std::vector<std::string_view> single;
    for (size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
    if (Decode(single) != whole) Broken("bytes one by one give the keys one piece gives");
    return 0;
}
