// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/screen/ansi_interpreter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrel {

namespace {
// ANSI colour order (black red green yellow blue magenta cyan white) to the
// PC order (black blue green cyan red magenta brown grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the run of text (bytes 32 and up) that starts at `from` ends.
// Sixteen bytes are tested at a time with SSE2, else eight: a word has a
// byte below 32 exactly when (x - 0x20..20) & ~x & 0x80..80 is not zero.
size_t EndOfText(std::string_view bytes, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    size_t end = from;
#if defined(__SSE2__)
    // Sixteen at a time: a byte is below 32 when the larger of it and 31 is 31.
    const __m128i limit = _mm_set1_epi8(31);
    while (end + 16 <= bytes.size()) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + end));
        const int controls = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(sixteen, limit), limit));
        if (controls != 0) return end + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(controls)));
        end += 16;
    }
#endif
    while (end + sizeof(uint64_t) <= bytes.size()) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + end, sizeof word);
        if (((word - kOnes * 32) & ~word & kOnes * 0x80) != 0) break;
        end += sizeof word;
    }
    while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 32) ++end;
    return end;
}
}  // namespace

// Digits and semicolons build the parameters, the same in a sequence taken
// in one go and byte by byte; false for any other byte. Inline: it runs for
// every parameter byte of every sequence.
inline bool AnsiInterpreter::TakeParameterByte(uint8_t ch, bool& started) {
    if (ch >= '0' && ch <= '9') {
        if (!started) {
            if (paramCount_ < kMaxParams) params_[paramCount_++] = 0;
            started = true;
        }
        int& p = params_[paramCount_ - 1];
        if (p < 10000) p = p * 10 + (ch - '0');
        return true;
    }
    if (ch == ';') {
        if (!started && paramCount_ < kMaxParams) params_[paramCount_++] = -1;
        started = false;
        return true;
    }
    return false;
}

void AnsiInterpreter::Feed(std::string_view bytes) {
    size_t next = 0;
    while (next < bytes.size()) {
        if (state_ == State::Text) {
            // A run of text goes to the screen in one piece.
            const size_t end = EndOfText(bytes, next);
            if (end > next) {
                screen_.PutText(bytes.substr(next, end - next));
                next = end;
                continue;
            }
        }
        const auto ch = static_cast<uint8_t>(bytes[next++]);
        switch (state_) {
        case State::Text:
            if (ch == 27) {
                if (WholeSequence(bytes, next)) break;
                state_ = State::Escape;
            } else if (ch < 32 && ch != 0) {
                Control(ch);
            } else if (ch != 0) {
                screen_.PutChar(ch);
            }
            break;
        case State::Escape:
            if (ch == '[') {
                state_ = State::Csi;
                paramCount_ = 0;
                paramStarted_ = false;
                privateMarker_ = false;
            } else {
                // Not a control sequence: ANSI.SYS shows nothing for it.
                state_ = State::Text;
            }
            break;
        case State::Csi:
            if (TakeParameterByte(ch, paramStarted_)) break;
            if (ch == '?' || ch == '=' || ch == '>' || ch == '<') {
                privateMarker_ = true;
            } else if (ch >= 0x40 && ch <= 0x7e) {
                if (!privateMarker_) Dispatch(ch);
                state_ = State::Text;
            } else if (ch < 0x20 || ch >= 0x80) {
                // A broken sequence: drop it and treat the byte as text.
                state_ = State::Text;
                if (ch == 27) {
                    state_ = State::Escape;
                } else if (ch < 32) {
                    if (ch != 0) Control(ch);
                } else {
                    screen_.PutChar(ch);
                }
            }
            break;
        }
    }
}

// A control sequence that ends inside the piece, taken in one go when
// `next` is just after its ESC: digits and semicolons, then the final byte.
// Anything else (a private marker, a broken sequence, the piece ending
// first) leaves it to the byte-by-byte states, which take it the same way.
bool AnsiInterpreter::WholeSequence(std::string_view bytes, size_t& next) {
    if (next >= bytes.size() || bytes[next] != '[') return false;
    size_t at = next + 1;
    paramCount_ = 0;
    bool started = false;
    while (at < bytes.size()) {
        const auto ch = static_cast<uint8_t>(bytes[at++]);
        if (TakeParameterByte(ch, started)) continue;
        if (ch < 0x40 || ch > 0x7e) return false;
        Dispatch(ch);
        next = at;
        return true;
    }
    return false;
}

void AnsiInterpreter::Control(uint8_t ch) {
    switch (ch) {
    case 7:
        if (bell_) bell_();
        break;
    case 8: screen_.Backspace(); break;
    case 10: screen_.LineFeed(); break;
    case 12: screen_.Clear(); break;
    case 13: screen_.CarriageReturn(); break;
    default:
        // Other control codes show their PC glyph, as on the DOS console.
        screen_.PutChar(ch);
        break;
    }
}

int AnsiInterpreter::Param(size_t index, int fallback) const {
    if (index >= paramCount_ || params_[index] < 0) return fallback;
    return params_[index];
}

void AnsiInterpreter::Dispatch(uint8_t final) {
    const int row = screen_.Row();
    const int col = screen_.Column();
    const int n = std::max(1, Param(0, 1));
    switch (final) {
    case 'H':
    case 'f': screen_.MoveTo(Param(0, 1), Param(1, 1)); break;
    case 'A': screen_.MoveTo(row - n, col); break;
    case 'B': screen_.MoveTo(row + n, col); break;
    case 'C': screen_.MoveTo(row, col + n); break;
    case 'D': screen_.MoveTo(row, col - n); break;
    case 'J':
        if (Param(0, 0) == 2) screen_.Clear();
        break;
    case 'K':
        if (Param(0, 0) == 0) screen_.EraseToEndOfLine();
        break;
    case 'm': SelectGraphics(); break;
    case 's':
        savedRow_ = row;
        savedCol_ = col;
        break;
    case 'u': screen_.MoveTo(savedRow_, savedCol_); break;
    default: break;
    }
}

void AnsiInterpreter::SelectGraphics() {
    // Colour changes build on the driver's own state, not on the drawing
    // colour that plain console writes use.
    uint8_t attr = sgrAttr_;
    if (paramCount_ == 0) params_[paramCount_++] = 0;
    for (size_t i = 0; i < paramCount_; ++i) {
        const int p = Param(i, 0);
        if (p == 0) {
            attr = 0x07;
        } else if (p == 1) {
            attr |= 0x08;
        } else if (p == 5) {
            attr |= 0x80;
        } else if (p == 7) {
            const uint8_t fg = attr & 0x07;
            const uint8_t bg = (attr >> 4) & 0x07;
            attr = static_cast<uint8_t>((attr & 0x88) | (fg << 4) | bg);
        } else if (p >= 30 && p <= 37) {
            attr = static_cast<uint8_t>((attr & 0xf8) | kAnsiToPc[p - 30]);
        } else if (p >= 40 && p <= 47) {
            attr = static_cast<uint8_t>((attr & 0x8f) | (kAnsiToPc[p - 40] << 4));
        }
    }
    sgrAttr_ = attr;
    screen_.SetAttribute(attr);
}

}  // namespace kestrel
