// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/play/dice.h"

#include <sodium.h>

#include <array>
#include <string>

#include "core/fatal_error.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr uint64_t kWordValues = uint64_t{1} << 32;

// ChaCha20 (libsodium) keyed from the system's random source; each refill
// takes the next block of keystream under a fresh nonce.
struct Dice {
    bool seeded = false;
    std::array<unsigned char, crypto_stream_chacha20_KEYBYTES> key{};
    uint64_t refills = 0;
    std::array<unsigned char, 256> stream{};
    size_t used = 0;
};

Dice& TheDice() {
    static Dice dice;
    return dice;
}

RollSource& TestRollSource() {
    static RollSource source;
    return source;
}

[[noreturn]] void ReportNoRandomness(const std::string& why) {
    ReportFatalError(ErrorCode::DeviceUnavailable, ErrorPlace::RandomSource,
                     FaultDetail{"reading", "the system's random source", why});
}

void Seed(Dice& dice) {
    if (sodium_init() < 0) ReportNoRandomness("libsodium could not start");
    std::string why;
    if (!TheRandomSource().Fill(dice.key.data(), dice.key.size(), why)) ReportNoRandomness(why);
    dice.seeded = true;
    dice.refills = 0;
    dice.used = dice.stream.size();
}

void Refill(Dice& dice) {
    std::array<unsigned char, crypto_stream_chacha20_NONCEBYTES> nonce{};
    for (size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<unsigned char>(dice.refills >> (8 * i));
    ++dice.refills;
    crypto_stream_chacha20(dice.stream.data(), dice.stream.size(), nonce.data(), dice.key.data());
    dice.used = 0;
}

uint32_t NextWord(Dice& dice) {
    if (!dice.seeded) Seed(dice);
    if (dice.used + 4 > dice.stream.size()) Refill(dice);
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word = word << 8 | dice.stream[dice.used++];
    return word;
}

}  // namespace

int FaceFromWord(uint32_t word, int sides) {
    const uint64_t perFace = kWordValues / static_cast<uint64_t>(sides);
    const uint64_t limit = perFace * static_cast<uint64_t>(sides);
    if (word >= limit) return 0;
    return static_cast<int>(word / perFace) + 1;
}

int DrawRoll(int sides) {
    if (TestRollSource()) return TestRollSource()(sides);
    if (sides <= 1) return 1;
    for (;;) {
        const int face = FaceFromWord(NextWord(TheDice()), sides);
        if (face != 0) return face;
    }
}

void SetRollSourceForTesting(RollSource source) { TestRollSource() = std::move(source); }

void ResetDice() {
    sodium_memzero(TheDice().key.data(), TheDice().key.size());
    TheDice() = Dice{};
}

}  // namespace kestrel
