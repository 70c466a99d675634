// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/text.h"

namespace kestrel {

std::string TrimLeft(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {
bool IsControl(unsigned char c) { return c < 32 || c == 127; }
// In code page 437 the bytes 0x80-0x9F are letters and signs, but 0x9B (the
// cent sign) is also the one-byte CSI of terminals that take 8-bit controls.
constexpr unsigned char kEightBitCsi = 0x9B;
}  // namespace

std::string VisibleText(std::string_view text) { return VisibleText(text, text.size()); }

std::string VisibleText(std::string_view text, size_t maxCells) {
    std::string out(text.substr(0, maxCells));
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte) || byte == kEightBitCsi) c = '?';
    }
    return out;
}

std::string EscapedExcerpt(std::string_view text, size_t maxBytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t k = 0; k < text.size() && k < maxBytes; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (IsControl(c) || c > 126 || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > maxBytes) out += "...";
    return out;
}

}  // namespace kestrel
