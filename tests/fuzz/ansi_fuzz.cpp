// SPDX-License-Identifier: GPL-2.0-or-later
// The local screen's ANSI interpreter fed the same bytes three ways: in one
// piece, in pieces cut where the input says, and byte by byte. The door
// writes to the screen whatever each write holds, so a sequence may end one
// write and go on in the next. Rule, a broken one aborts: the three screens
// end the same (every cell and attribute, the cursor, its visibility, the
// drawing colour, the text area, whether a sequence is half read, and the
// number of bells).
//
// An input: byte 0 says how many of the following bytes (byte 0 % 16) are
// piece lengths; those lengths are used in turn, again and again, to cut the
// rest, which is what the door writes. A length of 0 feeds an empty piece.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace {

[[noreturn]] void Broken(const char* rule) {
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

struct Screen {
    kestrel::ScreenModel model;
    kestrel::AnsiInterpreter ansi{model};
    int bells = 0;
    Screen() { ansi.OnBell([this] { ++bells; }); }
};

void ExpectSame(const Screen& a, const Screen& b, const char* how) {
    const kestrel::ScreenModel& x = a.model;
    const kestrel::ScreenModel& y = b.model;
    if (x.Image() != y.Image()) Broken(how);
    if (x.Row() != y.Row() || x.Column() != y.Column()) Broken(how);
    if (x.CursorVisible() != y.CursorVisible() || x.Attribute() != y.Attribute()) Broken(how);
    if (x.AreaTop() != y.AreaTop() || x.AreaBottom() != y.AreaBottom()) Broken(how);
    if (a.ansi.BetweenSequences() != b.ansi.BetweenSequences() || a.bells != b.bells) Broken(how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const size_t cuts = std::min<size_t>(data[0] % 16, size - 1);
    const std::vector<size_t> lengths(data + 1, data + 1 + cuts);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + cuts, size - 1 - cuts);

    Screen whole;
    whole.ansi.Feed(bytes);

    Screen cut;
    size_t at = 0;
    for (size_t piece = 0; at < bytes.size(); ++piece) {
        const size_t length = lengths.empty() ? bytes.size() : std::min(lengths[piece % lengths.size()], bytes.size() - at);
        // Only zero lengths would never finish: the rest is one piece then.
        if (piece > bytes.size() + lengths.size()) {
            cut.ansi.Feed(bytes.substr(at));
            break;
        }
        cut.ansi.Feed(bytes.substr(at, length));
        at += length;
    }
    ExpectSame(whole, cut, "pieces cut where the input says end as one piece does");

    Screen single;
    for (char ch : bytes) single.ansi.Feed(std::string_view(&ch, 1));
    ExpectSame(whole, single, "bytes one by one end as one piece does");
    return 0;
}
