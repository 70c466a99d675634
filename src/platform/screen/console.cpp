// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/screen/console.h"

namespace kestrel {

// The interpreter keeps a reference to screen_ and the bell callback keeps this, so the console
// must stay at the address where it was built.
LocalConsole::LocalConsole(std::unique_ptr<ScreenRenderer> renderer) : ansi_(screen_), renderer_(std::move(renderer)) {
    ansi_.OnBell([this] { Bell(); });
}

void LocalConsole::Write(std::string_view bytes) { ansi_.Feed(bytes); }

void LocalConsole::WriteAt(int row, int column, std::string_view positionAndBytes, size_t positionLength) {
    // In the middle of a sequence the position bytes would be read as part of it, so only Feed
    // gives the right result; a length past the end would make substr throw.
    if (!ansi_.BetweenSequences() || positionLength > positionAndBytes.size()) {
        ansi_.Feed(positionAndBytes);
        return;
    }
    screen_.MoveTo(row, column);
    ansi_.Feed(positionAndBytes.substr(positionLength));
}

void LocalConsole::SetColor(int foreground, int background) {
    uint8_t attr = 0;
    // SetColor(20, 1) sets the blink bit, leaves colour 4 and gives 0x80 | 0x04 | 0x10 = 0x94.
    if (foreground >= 16) {
        attr |= 0x80;
        foreground -= 16;
    }
    attr |= static_cast<uint8_t>(foreground & 0x0f);
    attr |= static_cast<uint8_t>((background & 0x07) << 4);
    screen_.SetAttribute(attr);
}

void LocalConsole::ClearTextArea() {
    const uint8_t attr = screen_.Attribute();
    for (int r = screen_.AreaTop(); r <= screen_.AreaBottom(); ++r) {
        for (int c = 1; c <= ScreenModel::kCols; ++c) screen_.At(r, c) = Cell{' ', attr};
    }
    screen_.MoveTo(screen_.AreaTop(), 1);
}

void LocalConsole::Bell() {
    if (renderer_) renderer_->Bell();
}

void LocalConsole::Present() {
    if (!renderer_ || presentedVersion_ == screen_.Version()) return;
    renderer_->Render(screen_);
    presentedVersion_ = screen_.Version();
}

void LocalConsole::Invalidate() {
    if (renderer_) renderer_->Invalidate();
    // Without this Present would skip Render after a shell, since the model itself has not
    // changed.
    presentedVersion_ = ~0ull;
}

}  // namespace kestrel
