// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing on the local console only (local_drawing.h).
#include "core/local_drawing.h"

#include <cstdint>

#include "platform/screen/font8x8.h"
#include "platform/platform.h"

namespace kestrel {

void LocalBell() { Console().Bell(); }

void DrawBigText(std::string_view Text, std::string_view PixelCharacter, int Row, int Column, int Attribute) {
    const char pixel = PixelCharacter.empty() ? static_cast<char>(219) : PixelCharacter[0];
    LocalConsole& console = Console();
    const uint8_t saved = console.Model().Attribute();
    console.Model().SetAttribute(static_cast<uint8_t>(Attribute));
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
        for (size_t index = 0; index < Text.size(); ++index) {
            const uint8_t bits = Glyph8x8(static_cast<uint8_t>(Text[index]))[glyphRow];
            for (int bit = 0; bit < 8; ++bit) {
                if ((bits & (0x80 >> bit)) == 0) continue;
                const int column = Column + 8 * static_cast<int>(index) + bit;
                if (column > ScreenModel::kCols) continue;
                console.SetCursor(Row + glyphRow, column);
                console.Write(std::string_view(&pixel, 1));
            }
        }
    }
    console.Model().SetAttribute(saved);
}

// Writes text on the local screen only, in one PC attribute.
void WriteLocal(int row, int column, std::string_view text, int foreground, int background) {
    Console().SetCursor(row, column);
    Console().SetColor(foreground, background);
    Console().Write(text);
}

void ShowErrorBanner() {
    Console().SetColor(7, 0);
    Console().ClearTextArea();
    LocalBell();
    DrawBigText("ERROR!", "#", 8, 20, 207);
}

}  // namespace kestrel
