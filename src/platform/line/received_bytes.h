// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes a layer of the caller's line has received (read from the system
// or decoded from the layer below) and not yet handed up, in order. The
// layer appends what it takes in and hands the bytes up one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

class ReceivedBytes {
public:
    // Whether a byte waits to be handed up.
    bool Waiting() const { return taken_ < bytes_.size(); }
    // The next byte as a code 0-255; only while one waits.
    int Take() { return static_cast<unsigned char>(bytes_[taken_++]); }
    void Append(std::string_view bytes) { bytes_.append(bytes); }
    // Every byte forgotten, handed up or not.
    void Clear() {
        bytes_.clear();
        taken_ = 0;
    }
    // Once every byte is handed up they are forgotten, so that what a long
    // session receives is not all kept.
    void ForgetIfAllTaken() {
        if (!Waiting()) Clear();
    }
    // The bytes kept since they were last forgotten, handed up or not.
    size_t Kept() const { return bytes_.size(); }

private:
    std::string bytes_;
    size_t taken_ = 0;
};

}  // namespace kestrel
