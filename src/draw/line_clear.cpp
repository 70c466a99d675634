#include "draw/line_clear.h"

#include "platform/platform.h"

namespace kestrel {

// Placeholders until line clearing lands.
void ClearToEol(int, int, int) {}
void ClearLineSpan(int, int, int, int) {}
void SaveScreen(ScreenImage& Cells, int, int) { Cells = Console().Image(); }

}  // namespace kestrel
