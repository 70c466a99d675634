// SPDX-License-Identifier: GPL-2.0-or-later
// The local screen's ANSI interpreter fed the same bytes three ways: in one
// piece, in pieces cut where the input says, and byte by byte. The door
// writes to the screen whatever each write holds, so a sequence may end one
// write and go on in the next. Rule, a broken one aborts: the three screens
// end the same (every cell and attribute, the cursor, its visibility, the
// drawing colour, the text area, whether a sequence is half read, and the
// number of bells).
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
#include "platform/screen/ansi_interpreter.h"
#include "platform/screen/screen_model.h"

namespace {

[[noreturn]] void Broken(const char* rule) {
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

struct Screen {
    kestrel::ScreenModel model;
    kestrel::AnsiInterpreter ansi{model};
    int bells = 0;
    Screen() {
        ansi.OnBell([this] { ++bells; });
    }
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
    const std::optional<kestrel::fuzz::CutInput> input = kestrel::fuzz::ReadCutInput(data, size);
    if (!input) return 0;

    Screen whole;
    whole.ansi.Feed(input->bytes);

    Screen cut;
    for (std::string_view piece : input->pieces) cut.ansi.Feed(piece);
    ExpectSame(whole, cut, "pieces cut where the input says end as one piece does");

    Screen single;
    for (char ch : input->bytes) single.ansi.Feed(std::string_view(&ch, 1));
    ExpectSame(whole, single, "bytes one by one end as one piece does");
    return 0;
}
