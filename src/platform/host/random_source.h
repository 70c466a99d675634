// SPDX-License-Identifier: GPL-2.0-or-later
// The system's random source, behind an interface so tests can hand the
// door fixed bytes and count how often it asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills bytes[0..count) with unpredictable bytes; false (with the
    // system's reason in why) when the source cannot give them.
    virtual bool Fill(uint8_t* bytes, size_t count, std::string& why) = 0;
};

// The kernel's generator (getrandom), which blocks only until it has been
// seeded at boot.
class SystemRandomSource final : public RandomSource {
public:
    bool Fill(uint8_t* bytes, size_t count, std::string& why) override;
};

}  // namespace kestrel
