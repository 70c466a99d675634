// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/screen/cp437.h"

#include <array>

namespace kestrel {

namespace {

// What the PC's character ROM draws for every byte.
// clang-format off
constexpr std::array<char16_t, 256> kGlyphs = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E are ASCII, filled in below; 0x7F is the house.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return ch;
    return kGlyphs[ch];
}

bool UnicodeToCp437(char32_t code, uint8_t& ch) {
    if (code >= 0x20 && code < 0x7F) {
        ch = static_cast<uint8_t>(code);
        return true;
    }
    // Only the upper half: a typed control-code glyph is not a key.
    for (int i = 0x80; i < 0x100; ++i) {
        if (kGlyphs[i] == code) {
            ch = static_cast<uint8_t>(i);
            return true;
        }
    }
    return false;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

namespace {

// The well-formed sequences: per lead byte, how many bytes follow and the
// range the first of them must lie in. The narrowed ranges shut out the
// overlong forms (C0 91 or C1 91 for "Q"), the UTF-16 surrogates (ED A0 ..)
// and everything above U+10FFFF; every later byte is 80-BF.
struct Utf8Lead {
    size_t length = 0;  // 0: not a lead byte
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
};

Utf8Lead LeadOf(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    return {};
}

}  // namespace

Utf8Step DecodeUtf8Character(std::string_view bytes, char32_t& code, size_t& used) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    const Utf8Lead form = LeadOf(lead);
    if (form.length == 0) {
        used = 1;
        return Utf8Step::Invalid;
    }
    code = lead & (0x7F >> form.length);
    for (size_t i = 1; i < form.length; ++i) {
        if (i >= bytes.size()) return Utf8Step::Incomplete;
        const auto next = static_cast<uint8_t>(bytes[i]);
        const uint8_t low = i == 1 ? form.low : 0x80;
        const uint8_t high = i == 1 ? form.high : 0xBF;
        if (next < low || next > high) {
            used = i;  // the byte that broke the sequence may begin the next one
            return Utf8Step::Invalid;
        }
        code = (code << 6) | (next & 0x3F);
    }
    used = form.length;
    return Utf8Step::Complete;
}

}  // namespace kestrel
