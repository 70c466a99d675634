// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing on the local console only, never on the caller's line: big letters
// in the PC's 8 x 8 font, the bell, plain text in one colour and the error
// banner that every error screen starts with.
#pragma once

#include <string_view>

namespace kestrel {

void DrawBigText(std::string_view Text, std::string_view PixelCharacter, int Row, int Column, int Attribute);
// Sound the bell on the local console.
void LocalBell();

// The big "ERROR!" on a cleared local screen, with the bell.
void ShowErrorBanner();
// Writes text on the local screen only, in one PC attribute.
void WriteLocal(int row, int column, std::string_view text, int foreground, int background);

}  // namespace kestrel
