// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/key_decoder.h"

#include "platform/screen/cp437.h"
#include "platform/terminal/pc_keys.h"

namespace kestrel {

namespace {

// Collects raw terminal bytes in one pending buffer and cuts keys off its front. Feed appends
// bytes and stamps their arrival; Next repeatedly asks Decode to judge the front, which branches
// to escape, UTF-8 or single-byte handling. The decoders are const and only report a result and
// the number of bytes used, so Next alone erases decoded input. Time matters only for input that
// could still grow: once the delay has passed it is decided as it stands.
constexpr char kEsc = '\x1b';

// The zero byte needs the counted constructor, since a "\0" literal would convert to an empty
// string. Scan codes above 127, such as 134 for F12, may read back negative unless cast to
// unsigned char.
std::string Extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// Keys that share a final letter in CSI and SS3 sequences.
int ScanCodeForFinal(char final) {
    switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': return scan::kF1;
    case 'Q': return scan::kF2;
    case 'R': return scan::kF3;
    case 'S': return scan::kF4;
    default: return 0;
    }
}

// VT220 style "CSI n ~" keys.
int ScanCodeForTilde(int number) {
    // The numbering has gaps: 16 and 22 fall to the default and give 0, which the caller drops.
    switch (number) {
    case 1:
    case 7: return scan::kHome;
    case 2: return scan::kInsert;
    case 3: return scan::kDelete;
    case 4:
    case 8: return scan::kEnd;
    case 5: return scan::kPageUp;
    case 6: return scan::kPageDown;
    case 11: return scan::kF1;
    case 12: return scan::kF2;
    case 13: return scan::kF3;
    case 14: return scan::kF4;
    case 15: return scan::kF5;
    case 17: return scan::kF6;
    case 18: return scan::kF7;
    case 19: return scan::kF8;
    case 20: return scan::kF9;
    case 21: return scan::kF10;
    case 23: return scan::kF11;
    case 24: return scan::kF12;
    default: return 0;
    }
}

// An ordinary byte from the terminal as a PC key.
std::string PlainKey(unsigned char byte) {
    switch (byte) {
    case 127: return "\b";  // DEL: the door erases with code 8
    case '\n': return "\r";
    // Code 0 introduces an extended key, so a bare NUL must not pass as a key; the empty string
    // makes Decode drop it.
    case 0: return {};
    default: return std::string(1, static_cast<char>(byte));
    }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
    // An empty read must not restart the escape delay.
    if (bytes.empty()) return;
    pending_.append(bytes);
    lastFedMs_ = nowMs;
}

void KeyDecoder::Clear() { pending_.clear(); }

KeyDecoder::Parse KeyDecoder::DecodeUtf8(std::string& key, size_t& used) const {
    char32_t code = 0;
    switch (DecodeUtf8Character(pending_, code, used)) {
    case Utf8Step::Incomplete: return Parse::Incomplete;
    // Next erases the used bytes and loops on Dropped, so used must be above zero here or the loop
    // would not advance.
    case Utf8Step::Invalid: return Parse::Dropped;
    case Utf8Step::Complete: break;
    }
    uint8_t pc = 0;
    if (!UnicodeToCp437(code, pc)) return Parse::Dropped;
    key = std::string(1, static_cast<char>(pc));
    return Parse::Key;
}

KeyDecoder::Parse KeyDecoder::DecodeEscape(bool timedOut, std::string& key, size_t& used) const {
    const std::string_view p = pending_;
    const auto loneEscape = [&] {
        // Only the ESC is consumed; the bytes after it stay pending and are decoded as keys of
        // their own.
        key = "\x1b";
        used = 1;
        return Parse::Key;
    };
    if (p.size() == 1) return timedOut ? loneEscape() : Parse::Incomplete;

    const char second = p[1];
    if (second == '[') {
        // Linux console F1-F5: ESC [ [ A..E
        if (p.size() >= 3 && p[2] == '[') {
            if (p.size() == 3) return timedOut ? loneEscape() : Parse::Incomplete;
            used = 4;
            if (p[3] >= 'A' && p[3] <= 'E') {
                // F1 to F5 have consecutive scan codes, so the letter is an offset: 'C' gives 59 +
                // 2 = 61, F3.
                key = Extended(scan::kF1 + (p[3] - 'A'));
                return Parse::Key;
            }
            return Parse::Dropped;
        }
        // CSI: parameter bytes, intermediate bytes, one final byte.
        size_t i = 2;
        // For ESC [ 1 ; 5 A this stops at index 5: the final is 'A', params is "1;5" and six bytes
        // are used.
        while (i < p.size() && static_cast<unsigned char>(p[i]) >= 0x20 && static_cast<unsigned char>(p[i]) <= 0x3F)
            ++i;
        if (i >= p.size()) return timedOut ? loneEscape() : Parse::Incomplete;
        const auto final = static_cast<unsigned char>(p[i]);
        if (final < 0x40 || final > 0x7E) {
            // Not a sequence after all: the ESC alone, the rest as keys.
            return loneEscape();
        }
        used = i + 1;
        const std::string_view params = p.substr(2, i - 2);
        // Private sequences are replies or reports, not keys. Without this test, one ending in 'R'
        // would come out as F3.
        if (!params.empty() && (params[0] == '<' || params[0] == '?' || params[0] == '>')) return Parse::Dropped;
        int scanCode = 0;
        if (final == '~') {
            int number = 0;
            for (char c : params) {
                // Stops at the first separator, so "15;5" gives 15, F5, and the modifier is
                // ignored.
                if (c < '0' || c > '9') break;
                number = number * 10 + (c - '0');
                // Keeps a long digit run from overflowing int; a number this large matches no key
                // anyway.
                if (number > 1000) break;
            }
            scanCode = ScanCodeForTilde(number);
        } else {
            // Modifiers (CSI 1;5A) do not change the key.
            scanCode = ScanCodeForFinal(static_cast<char>(final));
        }
        if (scanCode == 0) return Parse::Dropped;
        key = Extended(scanCode);
        return Parse::Key;
    }
    if (second == 'O') {
        if (p.size() == 2) {
            // ESC O alone is ALT-O once nothing follows.
            if (!timedOut) return Parse::Incomplete;
            key = Extended(AltScanCode('O'));
            used = 2;
            return Parse::Key;
        }
        // Set before the lookup, so an unknown final byte discards the whole three-byte sequence.
        used = 3;
        if (p[2] == 'M') {  // keypad Enter
            key = "\r";
            return Parse::Key;
        }
        const int scanCode = ScanCodeForFinal(p[2]);
        if (scanCode == 0) return Parse::Dropped;
        key = Extended(scanCode);
        return Parse::Key;
    }
    // '[' and capital 'O' were taken above as sequence starts, but a lower-case 'o' gets here and
    // is ALT-O at once: 16 + 8 = 24.
    const int alt = AltScanCode(second);
    if (alt != 0) {
        key = Extended(alt);
        used = 2;
        return Parse::Key;
    }
    // ESC followed by anything else (another ESC, a control key): the ESC
    // key, then the rest on its own.
    return loneEscape();
}

// Reads the first pending byte unchecked, so callers must make sure the buffer is not empty.
KeyDecoder::Parse KeyDecoder::Decode(bool timedOut, std::string& key, size_t& used) const {
    const auto first = static_cast<unsigned char>(pending_[0]);
    if (first == static_cast<unsigned char>(kEsc)) return DecodeEscape(timedOut, key, used);
    if (first >= 0x80) {
        const Parse result = DecodeUtf8(key, used);
        if (result == Parse::Incomplete && timedOut) {
            // A character cut short is discarded after the delay, rather than left to merge with
            // the next key's bytes.
            used = pending_.size();
            return Parse::Dropped;
        }
        return result;
    }
    used = 1;
    key = PlainKey(first);
    return key.empty() ? Parse::Dropped : Parse::Key;
}

std::string KeyDecoder::Next(int64_t nowMs) {
    // Fed at 1000 ms, a lone ESC is held until 1050, the same moment PendingDeadlineMs reaches 0.
    const bool timedOut = nowMs - lastFedMs_ >= kEscapeDelayMs;
    while (!pending_.empty()) {
        std::string key;
        size_t used = 0;
        const Parse result = Decode(timedOut, key, used);
        if (result == Parse::Incomplete) return {};
        pending_.erase(0, used);
        if (result == Parse::Key) return key;
    }
    return {};
}

bool KeyDecoder::HasCompleteKey() const {
    if (pending_.empty()) return false;
    std::string key;
    size_t used = 0;
    // Input that will be dropped counts too: it can be settled without waiting, though Next may
    // then return an empty string.
    return Decode(false, key, used) != Parse::Incomplete;
}

int KeyDecoder::PendingDeadlineMs(int64_t nowMs) const {
    if (pending_.empty()) return -1;
    if (HasCompleteKey()) return 0;
    const int64_t left = lastFedMs_ + kEscapeDelayMs - nowMs;
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace kestrel
