// SPDX-License-Identifier: GPL-2.0-or-later
// The input of the split-feeding fuzz targets (ansi, keys): byte 0 says how
// many of the following bytes (byte 0 % 16) are piece lengths; those lengths
// are used in turn, again and again, to cut the rest, which is the bytes to
// feed. Lengths rather than separators: the fuzzer moves a length easily but
// seldom makes a separator of several bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrel::fuzz {

struct CutInput {
    std::string_view bytes;                // all of them, to feed in one piece
    std::vector<std::string_view> pieces;  // the same bytes, cut as the input says
};

inline std::optional<CutInput> ReadCutInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return std::nullopt;
    const size_t cuts = std::min<size_t>(data[0] % 16, size - 1);
    const std::vector<size_t> lengths(data + 1, data + 1 + cuts);
    CutInput input;
    input.bytes = std::string_view(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);
    const std::string_view bytes = input.bytes;
    size_t at = 0;
    for (size_t piece = 0; at < bytes.size(); ++piece) {
        // Only zero lengths would never finish: the rest is one piece then.
        if (piece > bytes.size() + lengths.size()) {
            input.pieces.push_back(bytes.substr(at));
            break;
        }
        const size_t length = lengths.empty() ? bytes.size()
                                              : std::min(lengths[piece % lengths.size()], bytes.size() - at);
        input.pieces.push_back(bytes.substr(at, length));
        at += length;
    }
    return input;
}

}  // namespace kestrel::fuzz
